SELECT codigo_material FROM telok_mat.material WHERE false;
SELECT ano_solicitacao FROM telok_mat.solicitacao_compra WHERE false;
