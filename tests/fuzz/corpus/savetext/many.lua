Variable={}
for i=1,1000 do Variable["v"..i]=i end
