# The console screen and its requisition generation.
add_library(telok_console STATIC
  U_ConsoleSolicitacaoCompraProdutos.h U_ConsoleSolicitacaoCompraProdutos.cpp
  ${CMAKE_SOURCE_DIR}/resources/U_ConsoleSolicitacaoCompraProdutos.ui
  console_factory.h console_assist.cpp requisition_generation.cpp console_subviews_handlers.cpp)
telok_designer_forms(telok_console)
target_include_directories(telok_console PUBLIC ${CMAKE_SOURCE_DIR})
telok_embed_sql(telok_console sql/pesquisa_almoxarifado.sql sql/quantidade_solicitada.sql)
target_link_libraries(telok_console PUBLIC telok_recommendation telok_forms telok_grid telok_search telok_dbhelpers telok_gridexcel telok_errors
  telok_console_subviews telok_ui Qt6::Widgets)
