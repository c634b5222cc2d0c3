main()=for(i=1,10000000,);print(10000001);
main();quit
