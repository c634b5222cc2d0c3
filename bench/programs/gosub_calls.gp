add(s,a,b)=s+a*b;
main()=my(s=0,i=0);while(i<1000000,s=add(s,i,2);i++);print(s);
main();quit
