main()=my(s);for(r=1,2000,s="";for(j=1,500,s=concat(s,Strchr(65+j%26))));print(#s," ",concat(Vec(s)[490..494]));
main();quit
