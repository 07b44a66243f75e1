# The layers of src/ and what each folder may use: the one statement of the rules. The build
# reads it to refuse a library that links across a layer, and the layering test
# (tests/layering/CheckIncludes.cmake) checks every include line of src/ against it.
#
#   layer       folders                 may use (a folder always uses itself)
#   host        src/host                nothing of ours: the component API
#   driver      src/host/driver         host: the engine's side of the world
#   kit         src/kits/<kit>          host
#   engine      src/engine, its folders host, the driver and the engine's folders
#   render      src/render              host, the driver, the engine
#   check       src/check               host, the kits, the driver, the engine (reads games)
#   web         src/web                 host, the driver, the engine, the renderer (the page)
#   component   every other folder      host and the kits
#
# A new folder under src/ is a component folder unless it is added here. app/ (the command)
# and the tests may use every library.

# The layer of `folder`, a path relative to src/ ("doors", "kits/talkwork", "engine/prefs").
function(gloam_layer folder out)
  if(folder STREQUAL "host")
    set(layer host)
  elseif(folder STREQUAL "host/driver")
    set(layer driver)
  elseif(folder MATCHES "^kits/[^/]+$")
    set(layer kit)
  elseif(folder STREQUAL "engine" OR folder MATCHES "^engine/")
    set(layer engine)
  elseif(folder STREQUAL "render")
    set(layer render)
  elseif(folder STREQUAL "check")
    set(layer check)
  elseif(folder STREQUAL "web")
    set(layer web)
  else()
    set(layer component)
  endif()
  set(${out} ${layer} PARENT_SCOPE)
endfunction()

# What a folder of `layer` may use, in words, for the messages that refuse something.
set(GLOAM_LAYER_RULE_host "the host uses nothing of ours")
set(GLOAM_LAYER_RULE_driver "the driver uses only the host and its own folder")
set(GLOAM_LAYER_RULE_kit "a kit uses only the host and its own folder")
set(GLOAM_LAYER_RULE_engine "the engine uses only the host, the driver and its own folders")
set(GLOAM_LAYER_RULE_render "the renderer uses only the host, the driver, the engine and its own folder")
set(GLOAM_LAYER_RULE_check "the game check uses only the host, the kits, the driver, the engine and its own folder")
set(GLOAM_LAYER_RULE_web "the web page's layer uses only the host, the driver, the engine, the renderer and its own folder")
set(GLOAM_LAYER_RULE_component "a component folder uses only the host, the kits and its own folder")

# The layers a folder of `layer` may use besides its own folder, as the table above says.
set(GLOAM_LAYER_USES_host "")
set(GLOAM_LAYER_USES_driver host)
set(GLOAM_LAYER_USES_kit host)
set(GLOAM_LAYER_USES_engine host driver engine)
set(GLOAM_LAYER_USES_render host driver engine)
set(GLOAM_LAYER_USES_check host kit driver engine)
set(GLOAM_LAYER_USES_web host driver engine render)
set(GLOAM_LAYER_USES_component host kit)

# Sets `out` to TRUE when sources of `folder` may use (include, link) the folder `used`.
function(gloam_layer_allows folder used out)
  gloam_layer(${folder} layer)
  gloam_layer(${used} used_layer)
  list(FIND GLOAM_LAYER_USES_${layer} ${used_layer} at)
  if(used STREQUAL folder OR at GREATER -1)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()
