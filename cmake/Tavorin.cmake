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
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} PUBLIC ${_dirs})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(TAVORIN_UNITY)
    # A batch of sources compiles as one: the Qt headers are parsed, and the inline code they bring is generated,
    # once a batch rather than once a source, which also leaves a precompiled header nothing to save. Sources of
    # one library so share a scope: a source's helpers live in an anonymous namespace under names no other source
    # of its library uses, and a source #undefs the macros it defines.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TAVORIN_UNITY_BATCH})
    set(ARG_PCH NONE)
  endif()
  if(NOT ARG_PCH)
    set(ARG_PCH CORE)
  endif()
  if(NOT ARG_PCH STREQUAL "NONE")
    tavorin_precompile(${name} ${ARG_PCH})
  endif()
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
