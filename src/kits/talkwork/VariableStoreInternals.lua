-- Talkwork's variable store inside its Lua state. Run once per state in the trusted
-- environment, with the quest states as its argument: defines the helpers scripts call and
-- returns the ones only the host calls. It reaches the store's tables with raw access, so
-- metatables that scripts put on them cannot run code here.
local states = ...
local env = _ENV
local next, rawget, rawset, type, error, tostring = next, rawget, rawset, type, error, tostring

local questStates = {}
for i = 1, #states do questStates[states[i]] = true end

-- Initial values of every loaded database, first definition of a name winning.
local defaults = { Variable = {}, Actor = {}, Quest = {} }
local allKinds = { "Variable", "Actor", "Quest" }
local recordKinds = { "Actor", "Quest" }
local baseNames = { "Variable", "Actor", "Quest", "Relationship", "Status", "Persistent" }

local function base(name)
  local t = rawget(env, name)
  if type(t) ~= "table" then
    t = {}
    rawset(env, name, t)
  end
  return t
end

local function ensure()
  for i = 1, #baseNames do base(baseNames[i]) end
  rawset(env, "Item", rawget(env, "Quest"))
end

local function copy(record)
  local c = {}
  for k, v in next, record do c[k] = v end
  return c
end

-- Adds what `source` has and the store lacks: whole entries, and fields of records.
local function fill(source)
  local variables = base("Variable")
  for name, value in next, source.Variable do
    if rawget(variables, name) == nil then rawset(variables, name, value) end
  end
  for i = 1, #recordKinds do
    local live = base(recordKinds[i])
    for name, record in next, source[recordKinds[i]] do
      local current = rawget(live, name)
      if type(current) ~= "table" then
        rawset(live, name, copy(record))
      else
        for field, value in next, record do
          if rawget(current, field) == nil then rawset(current, field, value) end
        end
      end
    end
  end
end

local function addDatabase(db)
  local added = { Variable = {}, Actor = {}, Quest = {} }
  for i = 1, #allKinds do
    local kind = allKinds[i]
    local known, new = defaults[kind], added[kind]
    for name, value in next, db[kind] do
      if known[name] == nil then
        known[name] = value
        new[name] = value
      end
    end
  end
  ensure()
  fill(added)
end

local function dropStale()
  for i = 1, #recordKinds do
    local live, known = base(recordKinds[i]), defaults[recordKinds[i]]
    local stale = {}
    for name in next, live do
      if known[name] == nil then stale[#stale + 1] = name end
    end
    for j = 1, #stale do rawset(live, stale[j], nil) end
  end
end

-- Keeps links[a][b] only where both names are known and the value has the right type.
local function pruneLinks(links, isKnown, valueType)
  local drop = {}
  for a, row in next, links do
    if type(row) ~= "table" or not isKnown(a) then
      drop[#drop + 1] = a
    else
      local dropInRow = {}
      for b, value in next, row do
        if type(value) ~= valueType or not isKnown(b) then dropInRow[#dropInRow + 1] = b end
      end
      for j = 1, #dropInRow do rawset(row, dropInRow[j], nil) end
      if next(row) == nil then drop[#drop + 1] = a end
    end
  end
  for j = 1, #drop do rawset(links, drop[j], nil) end
end

local function afterApply(addNew)
  ensure()
  if addNew then fill(defaults) end
  dropStale()
  local actors, quests = base("Actor"), base("Quest")
  pruneLinks(base("Relationship"), function(name) return rawget(actors, name) ~= nil end, "number")
  pruneLinks(base("Status"), function(name)
    return rawget(actors, name) ~= nil or rawget(quests, name) ~= nil
  end, "string")
  ensure()
end

local function setLink(links, a, b, value)
  local row = links[a]
  if row == nil then
    row = {}
    links[a] = row
  end
  row[b] = value
end

-- The helpers scripts call, working on the tables of `target`: the trusted environment, or
-- the data environment a save text runs in (whose tables are copies until the text is done).
local function bindHelpers(target)
  rawset(target, "SetQuestState", function(name, state)
    local quest = target.Quest[name]
    if type(quest) ~= "table" then error("SetQuestState: no quest named " .. tostring(name), 2) end
    if not questStates[state] then error("SetQuestState: unknown quest state " .. tostring(state), 2) end
    quest.State = state
  end)
  rawset(target, "GetQuestState", function(name)
    local quest = target.Quest[name]
    if type(quest) == "table" then return quest.State end
    return nil
  end)
  rawset(target, "SetRelationship", function(a, b, value)
    if type(value) ~= "number" then error("SetRelationship: the value must be a number", 2) end
    setLink(target.Relationship, a, b, value)
  end)
  rawset(target, "GetRelationship", function(a, b)
    local row = target.Relationship[a]
    return row and row[b] or 0
  end)
  rawset(target, "SetStatus", function(a, b, status)
    if type(status) ~= "string" then error("SetStatus: the status must be a text", 2) end
    setLink(target.Status, a, b, status)
  end)
  rawset(target, "GetStatus", function(a, b)
    local row = target.Status[a]
    return row and row[b] or ""
  end)
end

bindHelpers(env)
ensure()
return { ensure = ensure, addDatabase = addDatabase, afterApply = afterApply, bindHelpers = bindHelpers }
