main()=my(c=0,d,p);for(n=2,199999,d=2;p=1;while(d*d<=n,if(n%d==0,p=0;break);d++);c+=p);print(c);
main();quit
