BEGIN;
SET search_path = compat, oracle, pg_catalog, "$user", public;
SET client_min_messages = warning;

-- The functions that take a key, made again with numeric keys; bodies and rights unchanged. Each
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
              '\m(codigo_material|codigo_almoxarifado|codigo_empresa|ano_excluir|numero_excluir|sequencial_produto) bigint\M',
              '\1 numeric', 'g')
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

CREATE INDEX pendencia_compra_material_hx ON telok_mat.pendencia_compra USING hash (codigo_material);
CREATE INDEX solicitacao_aberta_material_hx ON telok_mat.solicitacao_aberta USING hash (codigo_material);
ALTER TABLE telok_mat.custo_medio_atual ALTER codigo_material TYPE numeric, ALTER codigo_empresa TYPE numeric;
ALTER TABLE telok_mat.pendencia_compra ALTER codigo_material TYPE numeric, ALTER codigo_empresa TYPE numeric;
ALTER TABLE telok_mat.solicitacao_aberta
  ALTER codigo_material TYPE numeric, ALTER codigo_empresa TYPE numeric, ALTER codigo_almoxarifado TYPE numeric;
COMMIT;
