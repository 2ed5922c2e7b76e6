SELECT 1 / (count(*) = 12)::int FROM pg_catalog.pg_trigger
 WHERE tgname ~ '^(solicitacao_compra_aberta|item_compra_pendencia|ordem_compra_pendencia|custo_medio_material_atual)_(ins|upd|del)$';
SELECT ano_solicitacao FROM telok_mat.v_solicitacao_em_aberto WHERE false;
