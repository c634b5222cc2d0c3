main()=my(a=matrix(100,1000),s=0);for(r=1,10,for(i=1,100,for(j=1,1000,a[i,j]=((i-1)*1000+j-1+r)%1000));for(i=1,100,for(j=1,1000,s=s+a[i,j])));print(s);
main();quit
