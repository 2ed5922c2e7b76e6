BEGIN;
SET client_min_messages = warning;
DROP VIEW telok_mat.v_almoxarifado, telok_mat.v_solicitacao_compra_usuario;
COMMIT;
