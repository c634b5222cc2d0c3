main()=my(a,b,c);for(r=1,40,a=0;b=1;for(i=1,12000,c=a+b;a=b;b=c));print(a%1000000007);
main();quit
