g(y)=y*2;
f(x)=g(x)+1;
main()=my(s=0);for(i=1,1000000,s=s+f(i));print(s);
main();quit
