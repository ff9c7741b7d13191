# The Qt headers that most sources of a tier include, compiled once per target into its precompiled header: a
# source then reads them from the precompiled header instead of parsing them again. TAVORIN_PCH_CORE serves the
# libraries below the widgets, TAVORIN_PCH_WIDGETS those that link Qt6::Widgets, TAVORIN_PCH_TEST is added for the
# test programs. A header listed here is seen by every source of the target, so sources still include what they use.
set(TAVORIN_PCH_CORE
  <QByteArray> <QColor> <QCoreApplication> <QDir> <QFile> <QFileInfo> <QHash> <QImage> <QLineF> <QList> <QMap>
  <QMutex> <QObject> <QPainter> <QPainterPath> <QPointF> <QPolygonF> <QRectF> <QSet> <QSize> <QString>
  <QStringList> <QThread> <QTransform> <QVariant>)
set(TAVORIN_PCH_WIDGETS ${TAVORIN_PCH_CORE}
  <QAction> <QApplication> <QBoxLayout> <QCheckBox> <QComboBox> <QLabel> <QLineEdit> <QMenu> <QMouseEvent>
  <QPixmap> <QPointer> <QPushButton> <QSettings> <QTextCursor> <QTextDocument> <QTimer> <QToolBar>
  <QUndoCommand> <QUndoStack> <QWidget>)
set(TAVORIN_PCH_TEST <QSignalSpy> <QStandardPaths> <QTemporaryDir> <QTest>)

# Meta-object code. moc runs on each file that declares a meta-object (Q_OBJECT, Q_GADGET, Q_NAMESPACE at the start of
# a line), one build step a file, instead of through AUTOMOC. moc given a target's include paths reads every header
# the file includes, the Qt headers most of all, which costs it a second or two a file: a library header still gets
# them, since moc only knows which of its arguments' types are QObjects from their declarations, but a test source,
# whose test functions take no arguments, gets its defines alone and costs moc a few milliseconds. The macros of
# Qt's own set-up (Q_OS_LINUX, QT_VERSION, ...) that the test reads in its #if lines come, for every file, from
# moc_predefs.h, the compiler's and qglobal.h's macros written when configuring (and rewritten only when they change,
# since every moc step depends on it).
set(TAVORIN_MOC_PREDEFS ${PROJECT_BINARY_DIR}/moc_predefs.h)
get_target_property(_qt_core_includes Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
list(TRANSFORM _qt_core_includes PREPEND -I)
file(WRITE ${PROJECT_BINARY_DIR}/moc_predefs.cpp "#include <QtCore/qglobal.h>\n")
execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${CMAKE_CXX17_STANDARD_COMPILE_OPTION} -dM -E ${_qt_core_includes}
                        ${PROJECT_BINARY_DIR}/moc_predefs.cpp
                OUTPUT_FILE ${TAVORIN_MOC_PREDEFS}.new RESULT_VARIABLE _predefs_failed)
if(_predefs_failed)
  message(FATAL_ERROR "Could not write ${TAVORIN_MOC_PREDEFS}: the compiler could not read <QtCore/qglobal.h>")
endif()
file(COPY_FILE ${TAVORIN_MOC_PREDEFS}.new ${TAVORIN_MOC_PREDEFS} ONLY_IF_DIFFERENT)

# _tavorin_needs_moc(OUT FILE...): the FILEs that declare a meta-object.
function(_tavorin_needs_moc out)
  set(_found)
  foreach(_file IN LISTS ARGN)
    file(STRINGS ${_file} _hits REGEX "^[ \t]*(Q_OBJECT|Q_GADGET|Q_NAMESPACE)" LIMIT_COUNT 1)
    if(_hits)
      list(APPEND _found ${_file})
    endif()
  endforeach()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

# tavorin_moc(TARGET DIR [INCLUDES] FILE...): build steps that write the meta-object code of each FILE into DIR, on
# TARGET's include path, as moc_<name>.cpp for a header and <name>.moc for a source; a source of TARGET includes it.
# INCLUDES gives moc TARGET's include paths. The steps belong to a target of their own, TARGET_moc, which depends on
# nothing: moc need not wait for the libraries TARGET links to be built, so the tiers compile side by side.
function(tavorin_moc target dir)
  set(_defines "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
  set(_flags "$<$<BOOL:${_defines}>:-D$<JOIN:${_defines},$<SEMICOLON>-D>>")
  set(_files ${ARGN})
  if("INCLUDES" IN_LIST _files)
    list(REMOVE_ITEM _files INCLUDES)
    set(_paths "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
    list(APPEND _flags "$<$<BOOL:${_paths}>:-I$<JOIN:${_paths},$<SEMICOLON>-I>>")
  endif()
  set(_outputs)
  foreach(_input IN LISTS _files)
    get_filename_component(_base ${_input} NAME_WE)
    if(_input MATCHES "\\.h$")
      set(_output ${dir}/moc_${_base}.cpp)
    else()
      set(_output ${dir}/${_base}.moc)
    endif()
    file(RELATIVE_PATH _shown ${PROJECT_SOURCE_DIR} ${_input})
    add_custom_command(OUTPUT ${_output}
      COMMAND Qt6::moc --include ${TAVORIN_MOC_PREDEFS} ${_flags} ${_input} -o ${_output}
              --output-dep-file --dep-file-path ${_output}.d
      DEPENDS ${_input} ${TAVORIN_MOC_PREDEFS}
      DEPFILE ${_output}.d
      COMMENT "Running moc on ${_shown}"
      COMMAND_EXPAND_LISTS VERBATIM)
    list(APPEND _outputs ${_output})
  endforeach()
  target_include_directories(${target} PRIVATE ${dir})
  if(_outputs)
    add_custom_target(${target}_moc DEPENDS ${_outputs})
    add_dependencies(${target} ${target}_moc)
  endif()
endfunction()

# tavorin_library(NAME [DIRS dir...] [EXCLUDE file...] [PCH CORE|WIDGETS|NONE] DEPS...): one static library of the
# sources of a folder (not its sub-folders), and of the extra folders named in DIRS. Sources are globbed so that
# adding a file needs no edit here; CONFIGURE_DEPENDS re-globs on every build. DEPS are what the library's own
# sources use, nothing more. PCH names the precompiled header's tier (default CORE).
function(tavorin_library name)
  cmake_parse_arguments(ARG "" "PCH" "DIRS;DEPS;EXCLUDE" ${ARGN})
  set(_dirs ${CMAKE_CURRENT_SOURCE_DIR} ${ARG_DIRS})
  set(_sources)
  foreach(_dir IN LISTS _dirs)
    file(GLOB _found CONFIGURE_DEPENDS ${_dir}/*.cpp ${_dir}/*.h ${_dir}/*.qrc)
    list(APPEND _sources ${_found})
  endforeach()
  foreach(_ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM _sources ${CMAKE_CURRENT_SOURCE_DIR}/${_ex})
  endforeach()
  if(NOT _sources)
    set(_sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
    set(ARG_PCH NONE)
  endif()
  # moc writes moc_<header>.cpp for a header and <source>.moc for a source that includes it.
  set(_mocdir ${CMAKE_CURRENT_BINARY_DIR}/${name}_moc)
  set(_headers ${_sources})
  list(FILTER _headers INCLUDE REGEX "\\.h$")
  _tavorin_needs_moc(_moc_headers ${_headers})
  set(_cpp ${_sources})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  _tavorin_needs_moc(_moc_sources ${_cpp})
  if(TAVORIN_UNITY)
    # A batch of sources compiles as one: the Qt headers are parsed, and the inline code they bring is generated,
    # once a batch rather than once a source, which also leaves a precompiled header nothing to save. Sources of
    # one library so share a scope: a source's helpers live in an anonymous namespace under names no other source
    # of its library uses, and a source #undefs the macros it defines.
    _tavorin_batches(${name} _sources "${_moc_headers}")
    set(ARG_PCH NONE)
  else()
    file(REMOVE_RECURSE ${CMAKE_CURRENT_BINARY_DIR}/${name}_batches)
    # The meta-object code of the headers compiles in one unit of its own.
    set(_content "// Generated by cmake/Tavorin.cmake: the meta-object code of ${name}'s headers.\n")
    foreach(_header IN LISTS _moc_headers)
      get_filename_component(_base ${_header} NAME_WE)
      string(APPEND _content "#include \"moc_${_base}.cpp\"\n")
    endforeach()
    if(_moc_headers)
      file(CONFIGURE OUTPUT ${_mocdir}/mocs_compilation.cpp CONTENT "${_content}" @ONLY)
      list(APPEND _sources ${_mocdir}/mocs_compilation.cpp)
    endif()
  endif()
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} PUBLIC ${_dirs})
  tavorin_moc(${name} ${_mocdir} INCLUDES ${_moc_headers} ${_moc_sources})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(NOT ARG_PCH)
    set(ARG_PCH CORE)
  endif()
  if(NOT ARG_PCH STREQUAL "NONE")
    tavorin_precompile(${name} ${ARG_PCH})
  endif()
endfunction()

# _tavorin_batches(NAME SOURCES_VAR MOC_HEADERS): replaces the C++ sources in SOURCES_VAR by generated batches of
# TAVORIN_UNITY_BATCH sources each, in the order given; the sources stay listed, as headers. Each batch also
# compiles the meta-object code of its sources' headers (moc_<header>.cpp, of the headers in MOC_HEADERS) and the
# last batch that of headers without a source: the meta-object code then costs no compiler run of its own, which
# would parse the headers of the whole library once more.
function(_tavorin_batches name sources_var moc_headers)
  set(_all ${${sources_var}})
  set(_cpp ${_all})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  set(_moc ${moc_headers})
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}_batches)
  set(_batches)
  set(_content)
  set(_count 0)
  list(LENGTH _cpp _left)
  foreach(_src IN LISTS _cpp)
    string(APPEND _content "#include \"${_src}\"\n")
    get_filename_component(_base ${_src} NAME_WE)
    get_filename_component(_srcdir ${_src} DIRECTORY)
    if("${_srcdir}/${_base}.h" IN_LIST _moc)
      string(APPEND _content "#include \"moc_${_base}.cpp\"\n")
      list(REMOVE_ITEM _moc ${_srcdir}/${_base}.h)
    endif()
    math(EXPR _count "${_count} + 1")
    math(EXPR _left "${_left} - 1")
    if(_left EQUAL 0)
      foreach(_header IN LISTS _moc)
        get_filename_component(_base ${_header} NAME_WE)
        string(APPEND _content "#include \"moc_${_base}.cpp\"\n")
      endforeach()
    endif()
    if(_count EQUAL TAVORIN_UNITY_BATCH OR _left EQUAL 0)
      list(LENGTH _batches _index)
      set(_batch ${_dir}/batch_${_index}.cpp)
      set(_content "// Generated by cmake/Tavorin.cmake: sources of ${name} compiled together.\n${_content}")
      set(_old)
      if(EXISTS ${_batch})
        file(READ ${_batch} _old)
      endif()
      if(NOT _old STREQUAL _content)
        file(WRITE ${_batch} "${_content}")
      endif()
      list(APPEND _batches ${_batch})
      set(_content)
      set(_count 0)
    endif()
  endforeach()
  set_source_files_properties(${_cpp} PROPERTIES HEADER_FILE_ONLY ON)
  set(${sources_var} ${_all} ${_batches} PARENT_SCOPE)
endfunction()

# tavorin_precompile(TARGET CORE|WIDGETS [TEST]): gives TARGET the precompiled header of its tier.
function(tavorin_precompile target tier)
  if(NOT TAVORIN_PCH)
    return()
  endif()
  set(_headers ${TAVORIN_PCH_${tier}})
  if("TEST" IN_LIST ARGN)
    list(APPEND _headers ${TAVORIN_PCH_TEST})
  endif()
  target_precompile_headers(${target} PRIVATE ${_headers})
endfunction()
