# What each fuzz target's source links with, for the fuzz build (fuzz/) and for the replay of the kept inputs in
# the ordinary tests (tests/fuzz/), so that both run the same code.
set(TAVRIN_FUZZ_TARGETS zip rels xlsx sheet xlsb ole2 biff ods xmlss html numfmt path)

function(tavrin_fuzz_link target name)
  target_link_libraries(${target} PRIVATE tavrin_model PkgConfig::LIBZIP)
  set(libs_zip tavrin_zip tavrin_opc)
  set(libs_rels tavrin_opc)
  set(libs_xlsx tavrin_xlsx)
  set(libs_sheet tavrin_xlsx tavrin_xml)
  set(libs_xlsb tavrin_xlsb)
  set(libs_ole2 tavrin_cfb tavrin_xls)
  set(libs_biff tavrin_xls)
  set(libs_ods tavrin_ods)
  set(libs_xmlss tavrin_xmlss)
  set(libs_html tavrin_html)
  set(libs_numfmt tavrin_numfmt tavrin_xmlss)
  target_link_libraries(${target} PRIVATE ${libs_${name}})
endfunction()
