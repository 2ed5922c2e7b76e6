-- Runs the translated recommendation over the fixture of edge cases and
-- compares the result with the expected values. psql variable: rec (the
-- statement text).
\set ON_ERROR_STOP 1
SET search_path = compat, oracle, pg_catalog, "$user", public;
CREATE TEMP TABLE esperado (codigo_produto text, estoque_atual numeric, quantidade_recomendada numeric,
                            status_estoque numeric, cobertura numeric, media_vendas_mes numeric,
                            media_venda_por_semana numeric);
INSERT INTO esperado VALUES
  ('P01',   5, 25, 0,    5,  0,  0),
  ('P02',  10, 30, 0,    10, 0,  0),
  ('P03',  12,  0, 1,    12, 0,  0),
  ('P04',  12,  0, 2,    12, 0,  0),
  ('P05',  12,  0, NULL, 12, 0,  0),
  ('P06', 100,  0, NULL, 100, 44, 11),
  ('P07', 100,  0, 1,    50, 45, 11.25),
  ('P08',   3,  0, 1,    3,  0,  0),
  ('P09',   5, 25, 0,    5,  0,  0),
  ('P10',   5, 25, 0,    5,  0,  0);
GRANT SELECT ON esperado TO PUBLIC;

SET SESSION AUTHORIZATION "COMPRADOR1";
SET ROLE telok_user;
PREPARE chk(numeric, numeric, numeric) AS
  SELECT q.codigo_produto, q.estoque_atual, q.quantidade_recomendada, q.status_estoque,
         q.data_duracao_estoque - trunc(oracle.sysdate()) AS cobertura,
         q.media_vendas_mes, q.media_venda_por_semana, q.quantidade_solicitada, q.quantidade_comprada,
         q.custo_medio, q.total_vendas_prim_semana, q.total_vendas_seg_semana, q.total_vendas_terc_semana,
         q.numero_solicitacao
    FROM (:rec) q;
CREATE TEMP TABLE todos AS EXECUTE chk(1, 1, 0);
CREATE TEMP TABLE minimos AS EXECUTE chk(1, 1, 1);
RESET ROLE;
RESET SESSION AUTHORIZATION;
SET SESSION AUTHORIZATION "COMPRADOR_SEM_DIREITO";
SET ROLE telok_user;
PREPARE chk2(numeric, numeric, numeric) AS SELECT count(*) AS n FROM (:rec) q;
CREATE TEMP TABLE sem_direito AS EXECUTE chk2(3, 1, 0);
RESET ROLE;
RESET SESSION AUTHORIZATION;

DO $$
DECLARE
  dif text;
  r   record;
BEGIN
  SELECT string_agg(format('%s %s', lado, t), '; ') INTO dif
    FROM ((SELECT 'unexpected' AS lado, x::text AS t
             FROM (SELECT codigo_produto, estoque_atual, quantidade_recomendada, status_estoque, cobertura,
                          media_vendas_mes, media_venda_por_semana FROM todos
                   EXCEPT SELECT * FROM esperado) x)
          UNION ALL
          (SELECT 'missing', y::text
             FROM (SELECT * FROM esperado
                   EXCEPT SELECT codigo_produto, estoque_atual, quantidade_recomendada, status_estoque, cobertura,
                                 media_vendas_mes, media_venda_por_semana FROM todos) y)) d;
  IF dif IS NOT NULL THEN
    RAISE EXCEPTION 'recommendation differs: %', dif;
  END IF;

  SELECT * INTO r FROM todos WHERE codigo_produto = 'P01';
  IF (r.quantidade_solicitada, r.quantidade_comprada, r.custo_medio, r.numero_solicitacao)
     IS DISTINCT FROM (7::numeric, 15::numeric, 4.5::numeric, 102::numeric) THEN
    RAISE EXCEPTION 'P01 purchase columns: %', r;
  END IF;
  SELECT * INTO r FROM todos WHERE codigo_produto = 'P06';
  IF (r.total_vendas_prim_semana, r.total_vendas_seg_semana, r.total_vendas_terc_semana) IS DISTINCT FROM (40::numeric, 4::numeric, 0::numeric) THEN
    RAISE EXCEPTION 'P06 weeks: %', r;
  END IF;
  SELECT * INTO r FROM todos WHERE codigo_produto = 'P07';
  IF (r.total_vendas_prim_semana, r.total_vendas_seg_semana, r.total_vendas_terc_semana) IS DISTINCT FROM (0::numeric, 0::numeric, 45::numeric) THEN
    RAISE EXCEPTION 'P07 weeks: %', r;
  END IF;
  IF (SELECT string_agg(codigo_produto, ',' ORDER BY codigo_produto) FROM minimos) IS DISTINCT FROM 'P01,P02,P09,P10' THEN
    RAISE EXCEPTION 'minimum filter lists %', (SELECT string_agg(codigo_produto, ',') FROM minimos);
  END IF;
  IF (SELECT n FROM sem_direito) <> 0 THEN
    RAISE EXCEPTION 'a buyer without rights sees % rows', (SELECT n FROM sem_direito);
  END IF;
END
$$;
\echo recommendation ok
