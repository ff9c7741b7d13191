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
  if(TAVORIN_UNITY)
    # A batch of sources compiles as one: the Qt headers are parsed, and the inline code they bring is generated,
    # once a batch rather than once a source, which also leaves a precompiled header nothing to save. Sources of
    # one library so share a scope: a source's helpers live in an anonymous namespace under names no other source
    # of its library uses, and a source #undefs the macros it defines.
    _tavorin_batches(${name} _sources)
    set(ARG_PCH NONE)
  elseif(EXISTS ${CMAKE_CURRENT_BINARY_DIR}/${name}_batches)
    # The moc code of the former batches goes back into moc's own unit: moc must look at the sources again.
    file(REMOVE_RECURSE ${CMAKE_CURRENT_BINARY_DIR}/${name}_batches)
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
  endif()
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} PUBLIC ${_dirs})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(NOT ARG_PCH)
    set(ARG_PCH CORE)
  endif()
  if(NOT ARG_PCH STREQUAL "NONE")
    tavorin_precompile(${name} ${ARG_PCH})
  endif()
endfunction()

# _tavorin_batches(NAME SOURCES_VAR): replaces the C++ sources in SOURCES_VAR by generated batches of
# TAVORIN_UNITY_BATCH sources each, in the order given; the sources stay listed, as headers, for moc to scan. Each
# batch also compiles the moc code of its sources' headers (moc_<header>.cpp, which moc then writes for inclusion)
# and the last batch that of headers without a source: the meta-object code then costs no compiler run of its own,
# which would parse the headers of the whole library once more.
function(_tavorin_batches name sources_var)
  set(_all ${${sources_var}})
  set(_cpp ${_all})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  set(_moc)
  foreach(_file IN LISTS _all)
    if(_file MATCHES "\\.h$")
      file(STRINGS ${_file} _hits REGEX "^[ \t]*(Q_OBJECT|Q_GADGET|Q_NAMESPACE)" LIMIT_COUNT 1)
      if(_hits)
        list(APPEND _moc ${_file})
      endif()
    endif()
  endforeach()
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
  # moc learns which of its files a batch includes only when it looks at the batches again, which a build does
  # only when moc's own outputs are missing or out of date: every configuring makes it look.
  file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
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
