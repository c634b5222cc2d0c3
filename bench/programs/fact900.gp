main()=my(x);for(r=1,3000,x=900!);print(x%1000000007);
main();quit
