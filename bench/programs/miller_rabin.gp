main()=my(n=10^1199+3937,d=n-1,s=0,c=0,x);while(d%2==0,d\=2;s++);for(a=2,11,x=lift(Mod(a,n)^d);if(x==1||x==n-1,c++,for(j=1,s-1,x=x*x%n;if(x==n-1,c++;break))));print(c);
main();quit
