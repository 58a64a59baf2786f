# platform_ui_add_strings(<target> <name> <file>)
# Compiles a strings table (lines "IDS_KEY = text") into <target> as the Qt resource
# ":/strings/<name>.txt", which platform::Strings::useProgram("<name>") reads. The name "shared"
# is the table every program reads below its own.
function(platform_ui_add_strings target name file)
  get_filename_component(table "${file}" ABSOLUTE)
  set_source_files_properties("${table}" PROPERTIES QT_RESOURCE_ALIAS "${name}.txt")
  qt_add_resources(${target} "strings_${name}" PREFIX "/strings" FILES "${table}")
endfunction()
