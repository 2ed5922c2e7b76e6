SELECT codigo_almoxarifado FROM telok_mat.v_almoxarifado WHERE false;
SELECT ano_solicitacao FROM telok_mat.v_solicitacao_compra_usuario WHERE false;
