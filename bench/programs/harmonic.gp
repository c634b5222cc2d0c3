main()=my(h);for(r=1,30,h=0;for(n=1,2000,h=h+1/n));print(numerator(h)%1000000007," ",denominator(h)%1000000007);
main();quit
