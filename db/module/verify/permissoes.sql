SELECT 1 / pg_catalog.has_table_privilege('telok_user', 'telok_mat.solicitacao_compra', 'INSERT')::int;
