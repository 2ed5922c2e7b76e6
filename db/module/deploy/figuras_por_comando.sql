-- The kept figures follow a change once per statement: the triggers read the statement's rows
-- (transition tables) and recompute each key they touch once, in one pass per kept table, however
-- many rows share it. An open requisition has one definition, that every reader takes.
BEGIN;
SET search_path = compat, oracle, pg_catalog, "$user", public;
SET client_min_messages = warning;

-- A requisition is open when approved or pending, not linked to a purchase-order item nor to an
-- existing order, with a quantity above zero; the requisition numbered 0 of year 0 never is (0, 0
-- names no requisition to leave out).
CREATE VIEW telok_mat.v_solicitacao_em_aberto AS
  SELECT s.ano_solicitacao, s.numero_solicitacao, s.codigo_material, s.codigo_empresa, s.codigo_almoxarifado,
         s.data, s.quantidade
    FROM telok_mat.solicitacao_compra s
   WHERE s.aprovado IN ('S', 'P')
     AND s.id_item_compra IS NULL
     AND s.quantidade > 0
     AND NOT (s.ano_solicitacao = 0 AND s.numero_solicitacao = 0)
     AND NOT EXISTS (SELECT 1
                       FROM telok_mat.ordem_compra o
                      WHERE o.ano_ordem_compra = s.ano_processo
                        AND o.numero_ordem_compra = s.numero_processo);

GRANT SELECT ON telok_mat.v_solicitacao_em_aberto TO telok_user;

CREATE OR REPLACE VIEW telok_mat.v_solicitacao_aberta AS
  SELECT s.codigo_material, s.codigo_empresa, s.codigo_almoxarifado,
         sum(s.quantidade) AS quantidade, max(s.data::timestamp) AS data_ultima
    FROM telok_mat.v_solicitacao_em_aberto s
   GROUP BY s.codigo_material, s.codigo_empresa, s.codigo_almoxarifado;

CREATE OR REPLACE FUNCTION telok_mat__pkg_solicitacao_compra.quantidade_solicitacao_detalhe(
    codigo_material numeric, codigo_almoxarifado numeric, codigo_empresa numeric,
    data oracle.date, ano_excluir numeric, numero_excluir numeric)
  RETURNS numeric
  LANGUAGE sql STABLE PARALLEL SAFE
AS $$
  SELECT coalesce(pg_catalog.sum(s.quantidade), 0)
    FROM telok_mat.v_solicitacao_em_aberto s
   WHERE s.codigo_material = $1
     AND s.codigo_empresa = $3
     AND (s.codigo_almoxarifado IS NULL OR coalesce($2, 0) = 0 OR s.codigo_almoxarifado = $2)
     AND ($4 IS NULL OR s.data::pg_catalog.timestamp < pg_catalog.date_trunc('day', $4::pg_catalog.timestamp) + interval '1 day')
     AND NOT (s.ano_solicitacao = coalesce($5, 0) AND s.numero_solicitacao = coalesce($6, 0));
$$;

-- The pending quantity of each open item of an open purchase order, with the order's company; the
-- kept figure sums it per material and company.
CREATE VIEW telok_mat.v_item_pendente AS
  SELECT ic.codigo_material, o.codigo_empresa, GREATEST(ic.quantidade - ic.quantidade_recebida, 0) AS quantidade
    FROM telok_mat.item_compra ic
         JOIN telok_mat.ordem_compra o
           ON o.ano_ordem_compra = ic.ano_ordem_compra
          AND o.numero_ordem_compra = ic.numero_ordem_compra
   WHERE o.situacao = 'A'
     AND ic.situacao = 'A';
GRANT SELECT ON telok_mat.v_item_pendente TO telok_user;

CREATE OR REPLACE VIEW telok_mat.v_pendencia_compra AS
  SELECT i.codigo_material, i.codigo_empresa, sum(i.quantidade) AS quantidade
    FROM telok_mat.v_item_pendente i
   GROUP BY i.codigo_material, i.codigo_empresa;

-- Recompute the rows of the given keys from what they sum (never by difference: sums keep the
-- scale of their terms), each key read through the indexes before anything is summed. One writer
-- per material at a time, taken in the materials' order so that two statements wait rather than
-- deadlock; the statements after the lock see what the one waited for committed. They run as the
-- owner, so that buyers may only read the kept figures. Their statements are planned once per
-- connection, for any number of keys (planned for each call's keys, a one-row change spent most of
-- its time planning), and go from each key to its rows through an index.
CREATE FUNCTION telok_mat.recalcula_solicitacoes_abertas(materiais bigint[], empresas bigint[], almoxarifados bigint[])
  RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = pg_catalog, pg_temp SET plan_cache_mode = force_generic_plan
AS $$
BEGIN
  PERFORM pg_advisory_xact_lock(1001, hashint8(m))
     FROM (SELECT DISTINCT m FROM unnest(materiais) m ORDER BY m) x;
  DELETE FROM telok_mat.solicitacao_aberta a
   WHERE a.codigo_material = ANY (materiais)
     AND EXISTS (SELECT 1 FROM unnest(materiais, empresas, almoxarifados) k(m, e, w)
                  WHERE k.m = a.codigo_material AND k.e = a.codigo_empresa
                    AND k.w IS NOT DISTINCT FROM a.codigo_almoxarifado);
  INSERT INTO telok_mat.solicitacao_aberta
  SELECT x.*
    FROM (SELECT DISTINCT k.m, k.e, k.w FROM unnest(materiais, empresas, almoxarifados) k(m, e, w)) k
         CROSS JOIN LATERAL (SELECT s.codigo_material, s.codigo_empresa, s.codigo_almoxarifado,
                                    sum(s.quantidade), max(s.data::timestamp)
                               FROM telok_mat.v_solicitacao_em_aberto s
                              WHERE s.codigo_material = k.m AND s.codigo_empresa = k.e
                                AND s.codigo_almoxarifado IS NOT DISTINCT FROM k.w
                              GROUP BY s.codigo_material, s.codigo_empresa, s.codigo_almoxarifado) x;
END
$$;

CREATE FUNCTION telok_mat.recalcula_pendencias(materiais bigint[], empresas bigint[])
  RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = pg_catalog, pg_temp SET plan_cache_mode = force_generic_plan
AS $$
BEGIN
  PERFORM pg_advisory_xact_lock(1002, hashint8(m))
     FROM (SELECT DISTINCT m FROM unnest(materiais) m ORDER BY m) x;
  DELETE FROM telok_mat.pendencia_compra p
   WHERE p.codigo_material = ANY (materiais)
     AND EXISTS (SELECT 1 FROM unnest(materiais, empresas) k(m, e)
                  WHERE k.m = p.codigo_material AND k.e = p.codigo_empresa);
  INSERT INTO telok_mat.pendencia_compra
  SELECT x.*
    FROM (SELECT DISTINCT k.m, k.e FROM unnest(materiais, empresas) k(m, e)) k
         CROSS JOIN LATERAL (SELECT i.codigo_material, i.codigo_empresa, sum(i.quantidade)
                               FROM telok_mat.v_item_pendente i
                              WHERE i.codigo_material = k.m AND i.codigo_empresa = k.e
                              GROUP BY i.codigo_material, i.codigo_empresa) x;
END
$$;

CREATE FUNCTION telok_mat.recalcula_custos_atuais(materiais bigint[], empresas bigint[])
  RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = pg_catalog, pg_temp SET plan_cache_mode = force_generic_plan
AS $$
BEGIN
  PERFORM pg_advisory_xact_lock(1003, hashint8(m))
     FROM (SELECT DISTINCT m FROM unnest(materiais) m ORDER BY m) x;
  DELETE FROM telok_mat.custo_medio_atual a
   WHERE a.codigo_material = ANY (materiais)
     AND EXISTS (SELECT 1 FROM unnest(materiais, empresas) k(m, e)
                  WHERE k.m = a.codigo_material AND k.e = a.codigo_empresa);
  INSERT INTO telok_mat.custo_medio_atual
  SELECT c.*
    FROM (SELECT DISTINCT k.m, k.e FROM unnest(materiais, empresas) k(m, e)) k
         CROSS JOIN LATERAL (SELECT c.codigo_material, c.codigo_empresa, c.data, c.custo_medio
                               FROM telok_mat.custo_medio_material c
                              WHERE c.codigo_material = k.m AND c.codigo_empresa = k.e
                              ORDER BY c.data DESC
                              LIMIT 1) c;
END
$$;
REVOKE ALL ON FUNCTION telok_mat.recalcula_solicitacoes_abertas(bigint[], bigint[], bigint[]),
                       telok_mat.recalcula_pendencias(bigint[], bigint[]),
                       telok_mat.recalcula_custos_atuais(bigint[], bigint[]) FROM PUBLIC;

-- The triggers. An UPDATE counts only where a column the figure reads changed (a row of the old
-- rows not among the new, or the other way round); INSERT and DELETE by their rows.
CREATE FUNCTION telok_mat.solicitacao_compra_aberta_cmd() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  m bigint[]; e bigint[]; w bigint[];
BEGIN
  IF TG_OP = 'INSERT' THEN
    SELECT array_agg(k.codigo_material), array_agg(k.codigo_empresa), array_agg(k.codigo_almoxarifado) INTO m, e, w
      FROM (SELECT DISTINCT n.codigo_material, n.codigo_empresa, n.codigo_almoxarifado FROM novas n) k;
  ELSIF TG_OP = 'DELETE' THEN
    SELECT array_agg(k.codigo_material), array_agg(k.codigo_empresa), array_agg(k.codigo_almoxarifado) INTO m, e, w
      FROM (SELECT DISTINCT a.codigo_material, a.codigo_empresa, a.codigo_almoxarifado FROM antigas a) k;
  ELSE
    SELECT array_agg(k.codigo_material), array_agg(k.codigo_empresa), array_agg(k.codigo_almoxarifado) INTO m, e, w
      FROM (SELECT DISTINCT x.codigo_material, x.codigo_empresa, x.codigo_almoxarifado
              FROM ((SELECT a.ano_solicitacao, a.numero_solicitacao, a.codigo_material, a.codigo_empresa,
                            a.codigo_almoxarifado, a.quantidade, a.data, a.aprovado, a.id_item_compra,
                            a.ano_processo, a.numero_processo FROM antigas a
                     EXCEPT
                     SELECT n.ano_solicitacao, n.numero_solicitacao, n.codigo_material, n.codigo_empresa,
                            n.codigo_almoxarifado, n.quantidade, n.data, n.aprovado, n.id_item_compra,
                            n.ano_processo, n.numero_processo FROM novas n)
                    UNION ALL
                    (SELECT n.ano_solicitacao, n.numero_solicitacao, n.codigo_material, n.codigo_empresa,
                            n.codigo_almoxarifado, n.quantidade, n.data, n.aprovado, n.id_item_compra,
                            n.ano_processo, n.numero_processo FROM novas n
                     EXCEPT
                     SELECT a.ano_solicitacao, a.numero_solicitacao, a.codigo_material, a.codigo_empresa,
                            a.codigo_almoxarifado, a.quantidade, a.data, a.aprovado, a.id_item_compra,
                            a.ano_processo, a.numero_processo FROM antigas a)) x) k;
  END IF;
  IF m IS NOT NULL THEN
    PERFORM telok_mat.recalcula_solicitacoes_abertas(m, e, w);
  END IF;
  RETURN NULL;
END
$$;

CREATE FUNCTION telok_mat.item_compra_pendencia_cmd() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  m bigint[]; e bigint[];
BEGIN
  IF TG_OP = 'INSERT' THEN
    SELECT array_agg(k.codigo_material), array_agg(k.codigo_empresa) INTO m, e
      FROM (SELECT DISTINCT x.codigo_material, o.codigo_empresa
              FROM novas x JOIN telok_mat.ordem_compra o
                ON o.ano_ordem_compra = x.ano_ordem_compra AND o.numero_ordem_compra = x.numero_ordem_compra) k;
  ELSIF TG_OP = 'DELETE' THEN
    SELECT array_agg(k.codigo_material), array_agg(k.codigo_empresa) INTO m, e
      FROM (SELECT DISTINCT x.codigo_material, o.codigo_empresa
              FROM antigas x JOIN telok_mat.ordem_compra o
                ON o.ano_ordem_compra = x.ano_ordem_compra AND o.numero_ordem_compra = x.numero_ordem_compra) k;
  ELSE
    SELECT array_agg(k.codigo_material), array_agg(k.codigo_empresa) INTO m, e
      FROM (SELECT DISTINCT x.codigo_material, o.codigo_empresa
              FROM ((SELECT a.ano_ordem_compra, a.numero_ordem_compra, a.codigo_material, a.quantidade,
                            a.quantidade_recebida, a.situacao FROM antigas a
                     EXCEPT
                     SELECT n.ano_ordem_compra, n.numero_ordem_compra, n.codigo_material, n.quantidade,
                            n.quantidade_recebida, n.situacao FROM novas n)
                    UNION ALL
                    (SELECT n.ano_ordem_compra, n.numero_ordem_compra, n.codigo_material, n.quantidade,
                            n.quantidade_recebida, n.situacao FROM novas n
                     EXCEPT
                     SELECT a.ano_ordem_compra, a.numero_ordem_compra, a.codigo_material, a.quantidade,
                            a.quantidade_recebida, a.situacao FROM antigas a)) x
                   JOIN telok_mat.ordem_compra o
                     ON o.ano_ordem_compra = x.ano_ordem_compra AND o.numero_ordem_compra = x.numero_ordem_compra) k;
  END IF;
  IF m IS NOT NULL THEN
    PERFORM telok_mat.recalcula_pendencias(m, e);
  END IF;
  RETURN NULL;
END
$$;

-- An order's state and company decide its items' pending quantity; its existence, whether the
-- requisitions that name it are still open.
CREATE FUNCTION telok_mat.ordem_compra_pendencia_cmd() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  anos bigint[]; numeros bigint[]; empresas bigint[];
  m bigint[]; e bigint[]; w bigint[];
BEGIN
  -- the orders whose number, company or state the statement changed, as they were and as they are
  IF TG_OP = 'INSERT' THEN
    SELECT array_agg(n.ano_ordem_compra), array_agg(n.numero_ordem_compra), array_agg(n.codigo_empresa)
      INTO anos, numeros, empresas FROM novas n;
  ELSIF TG_OP = 'DELETE' THEN
    SELECT array_agg(a.ano_ordem_compra), array_agg(a.numero_ordem_compra), array_agg(a.codigo_empresa)
      INTO anos, numeros, empresas FROM antigas a;
  ELSE
    SELECT array_agg(x.ano_ordem_compra), array_agg(x.numero_ordem_compra), array_agg(x.codigo_empresa)
      INTO anos, numeros, empresas
      FROM ((SELECT a.ano_ordem_compra, a.numero_ordem_compra, a.codigo_empresa, a.situacao FROM antigas a
             EXCEPT SELECT n.ano_ordem_compra, n.numero_ordem_compra, n.codigo_empresa, n.situacao FROM novas n)
            UNION ALL
            (SELECT n.ano_ordem_compra, n.numero_ordem_compra, n.codigo_empresa, n.situacao FROM novas n
             EXCEPT SELECT a.ano_ordem_compra, a.numero_ordem_compra, a.codigo_empresa, a.situacao FROM antigas a)) x;
  END IF;
  IF anos IS NULL THEN
    RETURN NULL;
  END IF;
  SELECT array_agg(k.codigo_material), array_agg(k.empresa) INTO m, e
    FROM (SELECT DISTINCT ic.codigo_material, x.empresa
            FROM unnest(anos, numeros, empresas) x(ano, numero, empresa)
                 JOIN telok_mat.item_compra ic ON ic.ano_ordem_compra = x.ano AND ic.numero_ordem_compra = x.numero) k;
  IF m IS NOT NULL THEN
    PERFORM telok_mat.recalcula_pendencias(m, e);
  END IF;
  SELECT array_agg(k.codigo_material), array_agg(k.codigo_empresa), array_agg(k.codigo_almoxarifado) INTO m, e, w
    FROM (SELECT DISTINCT s.codigo_material, s.codigo_empresa, s.codigo_almoxarifado
            FROM unnest(anos, numeros) x(ano, numero)
                 JOIN telok_mat.solicitacao_compra s ON s.ano_processo = x.ano AND s.numero_processo = x.numero) k;
  IF m IS NOT NULL THEN
    PERFORM telok_mat.recalcula_solicitacoes_abertas(m, e, w);
  END IF;
  RETURN NULL;
END
$$;

CREATE FUNCTION telok_mat.custo_medio_material_atual_cmd() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  m bigint[]; e bigint[];
BEGIN
  IF TG_OP = 'INSERT' THEN
    SELECT array_agg(k.codigo_material), array_agg(k.codigo_empresa) INTO m, e
      FROM (SELECT DISTINCT n.codigo_material, n.codigo_empresa FROM novas n) k;
  ELSIF TG_OP = 'DELETE' THEN
    SELECT array_agg(k.codigo_material), array_agg(k.codigo_empresa) INTO m, e
      FROM (SELECT DISTINCT a.codigo_material, a.codigo_empresa FROM antigas a) k;
  ELSE
    SELECT array_agg(k.codigo_material), array_agg(k.codigo_empresa) INTO m, e
      FROM (SELECT DISTINCT x.codigo_material, x.codigo_empresa
              FROM ((TABLE antigas EXCEPT TABLE novas) UNION ALL (TABLE novas EXCEPT TABLE antigas)) x) k;
  END IF;
  IF m IS NOT NULL THEN
    PERFORM telok_mat.recalcula_custos_atuais(m, e);
  END IF;
  RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION telok_mat.solicitacao_compra_aberta_cmd(), telok_mat.item_compra_pendencia_cmd(),
                       telok_mat.ordem_compra_pendencia_cmd(), telok_mat.custo_medio_material_atual_cmd() FROM PUBLIC;

DROP TRIGGER solicitacao_compra_aberta_trg ON telok_mat.solicitacao_compra;
DROP TRIGGER item_compra_pendencia_trg ON telok_mat.item_compra;
DROP TRIGGER ordem_compra_pendencia_trg ON telok_mat.ordem_compra;
DROP TRIGGER custo_medio_material_atual_trg ON telok_mat.custo_medio_material;
DROP FUNCTION telok_mat.solicitacao_compra_aberta(), telok_mat.item_compra_pendencia(),
              telok_mat.ordem_compra_pendencia(), telok_mat.custo_medio_material_atual(),
              telok_mat.recalcula_solicitacao_aberta(numeric, numeric, numeric),
              telok_mat.recalcula_pendencia_compra(numeric, numeric);

-- A trigger with transition tables takes one event.
DO $do$
DECLARE
  t record;
BEGIN
  FOR t IN SELECT * FROM (VALUES ('telok_mat.solicitacao_compra', 'solicitacao_compra_aberta'),
                                 ('telok_mat.item_compra', 'item_compra_pendencia'),
                                 ('telok_mat.ordem_compra', 'ordem_compra_pendencia'),
                                 ('telok_mat.custo_medio_material', 'custo_medio_material_atual')) v(tabela, nome) LOOP
    EXECUTE format('CREATE TRIGGER %I AFTER INSERT ON %s REFERENCING NEW TABLE AS novas
                    FOR EACH STATEMENT EXECUTE FUNCTION telok_mat.%I()', t.nome || '_ins', t.tabela, t.nome || '_cmd');
    EXECUTE format('CREATE TRIGGER %I AFTER UPDATE ON %s REFERENCING OLD TABLE AS antigas NEW TABLE AS novas
                    FOR EACH STATEMENT EXECUTE FUNCTION telok_mat.%I()', t.nome || '_upd', t.tabela, t.nome || '_cmd');
    EXECUTE format('CREATE TRIGGER %I AFTER DELETE ON %s REFERENCING OLD TABLE AS antigas
                    FOR EACH STATEMENT EXECUTE FUNCTION telok_mat.%I()', t.nome || '_del', t.tabela, t.nome || '_cmd');
  END LOOP;
END
$do$;
COMMIT;
