main()=my(n=10^1199+3937,c=0,e,x,b);for(a=2,5,e=n-1;x=1;b=a;while(e>0,if(e%2==1,x=x*b%n);b=b*b%n;e=e\2);c+=x);print(c);
main();quit
