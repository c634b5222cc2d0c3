main()=my(x=10^2598+12345,y);for(r=1,20000,y=sqrtint(x));print(y%1000000007);
main();quit
