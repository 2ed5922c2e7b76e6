SELECT telok__pkg_erro.mensagem_erro('x');
SELECT codigo_material, codigo_empresa, codigo_almoxarifado, quantidade, data_ultima
  FROM telok_mat.solicitacao_aberta WHERE false;
SELECT codigo_material, codigo_empresa, quantidade FROM telok_mat.pendencia_compra WHERE false;
SELECT codigo_material, codigo_empresa, data, custo_medio FROM telok_mat.custo_medio_atual WHERE false;
SELECT 1 / count(*)::int FROM pg_catalog.pg_trigger
 WHERE tgname IN ('custo_medio_material_atual_trg', 'solicitacao_compra_aberta_trg', 'item_compra_pendencia_trg',
                  'ordem_compra_pendencia_trg')
HAVING count(*) = 4;
