main()=my(s=0);for(i=1,1000000,s=s+i*i);print(s);
main();quit
