raVanuille={}
for i=4,40000 do Variable["v"..i]=i end
