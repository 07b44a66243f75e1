Variable={x=1}
Variable.x=string.rep("a",100)..Variable.x
