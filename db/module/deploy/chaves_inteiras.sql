-- Keys are whole numbers (bigint), as the ERP keeps them. The kept figures' keys and the key
-- arguments of the module's functions follow, so that every lookup compares bigint with bigint: a
-- numeric argument against a bigint column is compared as numeric, which no index of the column
-- serves. A B-tree descent over bigint keys is cheap, so the hash indexes beside them go.
BEGIN;
SET search_path = compat, oracle, pg_catalog, "$user", public;
SET client_min_messages = warning;

ALTER TABLE telok_mat.solicitacao_aberta
  ALTER codigo_material TYPE bigint, ALTER codigo_empresa TYPE bigint, ALTER codigo_almoxarifado TYPE bigint;
ALTER TABLE telok_mat.pendencia_compra ALTER codigo_material TYPE bigint, ALTER codigo_empresa TYPE bigint;
ALTER TABLE telok_mat.custo_medio_atual ALTER codigo_material TYPE bigint, ALTER codigo_empresa TYPE bigint;
DROP INDEX telok_mat.solicitacao_aberta_material_hx, telok_mat.pendencia_compra_material_hx;

-- The functions that take a key, made again with bigint keys; bodies and rights unchanged. Each
-- body is checked when it is run: the functions it calls may not be made again yet.
SET LOCAL check_function_bodies = off;
DO $do$
DECLARE
  f      record;
  def    text;
  corpo  int;
  nova   regprocedure;
  quem   regrole;
BEGIN
  FOR f IN SELECT p.oid::regprocedure AS antiga, p.pronamespace::regnamespace AS esquema, p.proname, p.proacl
             FROM pg_catalog.pg_proc p
            WHERE (p.pronamespace::regnamespace::text, p.proname) IN (
                    ('telok_mat', 'custo_medio_historico'), ('telok_mat', 'custo_medio__em_linha'),
                    ('telok_mat', 'custo_medio'),
                    ('telok_mat__pkg_solicitacao_compra', 'ppl_ultimas_vendas'),
                    ('telok_mat__pkg_solicitacao_compra', 'quantidade_solicitacao_detalhe'),
                    ('telok_mat__pkg_solicitacao_compra', 'quantidade_solicitacao__em_linha'),
                    ('telok_mat__pkg_solicitacao_compra', 'quantidade_solicitacao'),
                    ('telok_mat__pkg_ordem_compra', 'quantidade_pendente__em_linha'),
                    ('telok_mat__pkg_ordem_compra', 'quantidade_pendente'))
  LOOP
    def := pg_catalog.pg_get_functiondef(f.antiga);
    corpo := pg_catalog.strpos(def, E'\nAS ');
    EXECUTE format('DROP FUNCTION %s', f.antiga);
    EXECUTE pg_catalog.regexp_replace(
              pg_catalog.left(def, corpo),
              '\m(codigo_material|codigo_almoxarifado|codigo_empresa|ano_excluir|numero_excluir|sequencial_produto) numeric\M',
              '\1 bigint', 'g')
            || pg_catalog.substr(def, corpo + 1);
    SELECT p.oid INTO nova FROM pg_catalog.pg_proc p WHERE p.pronamespace = f.esquema AND p.proname = f.proname;
    IF f.proacl IS NOT NULL THEN
      EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', nova);
      FOR quem IN SELECT a.grantee::regrole FROM pg_catalog.aclexplode(f.proacl) a
                   WHERE a.privilege_type = 'EXECUTE' LOOP
        EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO %s', nova, CASE WHEN quem = 0 THEN 'PUBLIC' ELSE quem::text END);
      END LOOP;
    END IF;
  END LOOP;
END
$do$;
COMMIT;
