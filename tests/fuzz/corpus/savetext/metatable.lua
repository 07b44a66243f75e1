local t={} setmetatable(Variable,{__index=function() return 1 end}) Variable.q=Variable.nothing
