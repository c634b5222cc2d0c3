at(x,u)=my(x2=x*x,t=u\x,s=t,k=1,g=1);while(t!=0,t=t\x2;k+=2;g=-g;s=s+g*(t\k));s;
main()=my(u=10^2510,p);for(r=1,30,p=16*at(5,u)-4*at(239,u));print(p%1000000007);
main();quit
