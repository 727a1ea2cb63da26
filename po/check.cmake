# Compiles the catalog PO into CATALOG with msgfmt, and fails when msgfmt
# finds a fault (a translation whose printf figures differ from its
# message's), when PO leaves an entry untranslated or fuzzy, or when it lacks
# a message of TEMPLATE.
#   cmake -DMSGFMT=msgfmt -DMSGCMP=msgcmp -DPO=zh_TW.po -DTEMPLATE=binarizer.pot -DCATALOG=binarizer.mo -P check.cmake
get_filename_component(folder ${CATALOG} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
execute_process(COMMAND ${MSGFMT} --check --statistics --output-file=${CATALOG}.new ${PO}
  RESULT_VARIABLE failed ERROR_VARIABLE report)
if(failed)
  file(REMOVE ${CATALOG}.new)
  message(NOTICE "${report}")
  message(FATAL_ERROR "msgfmt refuses ${PO}")
endif()
# "3 translated messages, 1 fuzzy translation, 2 untranslated messages."
if(report MATCHES "fuzzy|untranslated")
  file(REMOVE ${CATALOG}.new)
  message(NOTICE "${report}")
  message(FATAL_ERROR "${PO}: every message needs a translation that is not fuzzy")
endif()
execute_process(COMMAND ${MSGCMP} ${PO} ${TEMPLATE} RESULT_VARIABLE failed ERROR_VARIABLE missing)
if(failed)
  file(REMOVE ${CATALOG}.new)
  message(NOTICE "${missing}")
  message(FATAL_ERROR "${PO} lacks messages that the sources mark (see po/README.md)")
endif()
file(RENAME ${CATALOG}.new ${CATALOG})
