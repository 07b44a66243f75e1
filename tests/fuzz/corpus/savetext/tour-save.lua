-- Talkwork save text 1
Variable={
["Deaths"]=0,
["FoundCellarKey"]=true,
["HeardWhisper"]=true,
["LevelsEntered"]=3,
["SavedLevelName"]="Level2",
}
Actor={
["Player"]={["Health"]=100,["Name"]="Player",},
["Whisperer"]={["Description"]="A voice behind the walls.",["Name"]="Whisperer",},
}
Quest={
["Escape the house"]={["Description"]="Find a way out of the house.",["Name"]="Escape the house",["State"]="active",},
["Light the cellar"]={["Description"]="Bring light to the cellar.",["Name"]="Light the cellar",["State"]="active",},
}
Relationship={
}
Status={
}
Persistent={
["Level1:/Crate:position"]="2 0.5 3 1 0 0 0",
["Level1:/Lamp:active"]="active",
["Level2:/Crate:position"]="4 0.5 -2 1 0 0 0",
["Level2:/Lamp:active"]="active",
["Player"]="Level2|-3 1 6 1 0 0 0",
}

