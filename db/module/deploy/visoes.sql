BEGIN;
SET search_path = compat, oracle, pg_catalog, "$user", public;
SET client_min_messages = warning;
-- Views the module reads.

-- Warehouses of the connection's current company only.
CREATE VIEW telok_mat.v_almoxarifado AS
  SELECT a.codigo_almoxarifado, a.codigo_empresa, a.nome
    FROM telok_mat.almoxarifado a
   WHERE a.codigo_empresa = telok__pkg_telok.get_empresa();

-- Requisitions of the login user; the console opens it empty only to get a
-- record with every requisition column.
CREATE VIEW telok_mat.v_solicitacao_compra_usuario AS
  SELECT s.*
    FROM telok_mat.solicitacao_compra s
   WHERE s.codigo_usuario = SESSION_USER::text;
COMMIT;
