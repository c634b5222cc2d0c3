main()=my(a=0,b=1,c,g);for(i=1,12000,c=a+b;a=b;b=c);for(r=1,2000,g=gcd(a,b));print(g," ",a%1000000007);
main();quit
