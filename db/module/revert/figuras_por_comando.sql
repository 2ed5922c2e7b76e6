BEGIN;
SET search_path = compat, oracle, pg_catalog, "$user", public;
SET client_min_messages = warning;
DO $do$
DECLARE
  t record;
BEGIN
  FOR t IN SELECT tgname, tgrelid::regclass AS tabela FROM pg_trigger
            WHERE tgname ~ '^(solicitacao_compra_aberta|item_compra_pendencia|ordem_compra_pendencia|custo_medio_material_atual)_(ins|upd|del)$' LOOP
    EXECUTE format('DROP TRIGGER %I ON %s', t.tgname, t.tabela);
  END LOOP;
END
$do$;
DROP FUNCTION telok_mat.solicitacao_compra_aberta_cmd(), telok_mat.item_compra_pendencia_cmd(),
              telok_mat.ordem_compra_pendencia_cmd(), telok_mat.custo_medio_material_atual_cmd(),
              telok_mat.recalcula_solicitacoes_abertas(bigint[], bigint[], bigint[]),
              telok_mat.recalcula_pendencias(bigint[], bigint[]),
              telok_mat.recalcula_custos_atuais(bigint[], bigint[]);
-- The first release's row-level triggers and definitions.
CREATE OR REPLACE VIEW telok_mat.v_solicitacao_aberta AS
  SELECT s.codigo_material, s.codigo_empresa, s.codigo_almoxarifado,
         sum(s.quantidade) AS quantidade, max(s.data::timestamp) AS data_ultima
    FROM telok_mat.solicitacao_compra s
   WHERE s.aprovado IN ('S', 'P')
     AND s.id_item_compra IS NULL
     AND s.quantidade > 0
     AND NOT (s.ano_solicitacao = 0 AND s.numero_solicitacao = 0)
     AND NOT EXISTS (SELECT 1
                       FROM telok_mat.ordem_compra o
                      WHERE o.ano_ordem_compra = s.ano_processo
                        AND o.numero_ordem_compra = s.numero_processo)
   GROUP BY s.codigo_material, s.codigo_empresa, s.codigo_almoxarifado;

DROP VIEW telok_mat.v_solicitacao_em_aberto;
CREATE OR REPLACE VIEW telok_mat.v_pendencia_compra AS
  SELECT ic.codigo_material, o.codigo_empresa, sum(GREATEST(ic.quantidade - ic.quantidade_recebida, 0)) AS quantidade
    FROM telok_mat.item_compra ic
         JOIN telok_mat.ordem_compra o
           ON o.ano_ordem_compra = ic.ano_ordem_compra
          AND o.numero_ordem_compra = ic.numero_ordem_compra
   WHERE o.situacao = 'A'
     AND ic.situacao = 'A'
   GROUP BY ic.codigo_material, o.codigo_empresa;
DROP VIEW telok_mat.v_item_pendente;

-- Keeps the latest cost of the keys a history row leaves and enters.
CREATE FUNCTION telok_mat.custo_medio_material_atual() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  k record;
BEGIN
  FOR k IN
    SELECT DISTINCT x.codigo_material, x.codigo_empresa
      FROM (SELECT OLD.codigo_material, OLD.codigo_empresa WHERE TG_OP <> 'INSERT'
            UNION ALL
            SELECT NEW.codigo_material, NEW.codigo_empresa WHERE TG_OP <> 'DELETE') x
  LOOP
    PERFORM pg_advisory_xact_lock(1003, hash_numeric(k.codigo_material));
    DELETE FROM telok_mat.custo_medio_atual a
     WHERE a.codigo_material = k.codigo_material
       AND a.codigo_empresa = k.codigo_empresa;
    INSERT INTO telok_mat.custo_medio_atual
    SELECT * FROM telok_mat.v_custo_medio_atual v
     WHERE v.codigo_material = k.codigo_material
       AND v.codigo_empresa = k.codigo_empresa;
  END LOOP;
  RETURN NULL;
END
$$;

CREATE TRIGGER custo_medio_material_atual_trg
  AFTER INSERT OR UPDATE OR DELETE ON telok_mat.custo_medio_material
  FOR EACH ROW EXECUTE FUNCTION telok_mat.custo_medio_material_atual();

-- Recompute one key's row from the rows it sums (never by difference: sums keep the scale of
-- their terms). One writer per material at a time: a second one waits for the first to end, and
-- its next statement then sees what the first committed. They run as the owner, so that buyers
-- may only read the kept figures.
CREATE FUNCTION telok_mat.recalcula_solicitacao_aberta(material numeric, empresa numeric, almoxarifado numeric)
  RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
  PERFORM pg_advisory_xact_lock(1001, hash_numeric(material));
  DELETE FROM telok_mat.solicitacao_aberta a
   WHERE a.codigo_material = material
     AND a.codigo_empresa = empresa
     AND a.codigo_almoxarifado IS NOT DISTINCT FROM almoxarifado;
  INSERT INTO telok_mat.solicitacao_aberta
  SELECT * FROM telok_mat.v_solicitacao_aberta v
   WHERE v.codigo_material = material
     AND v.codigo_empresa = empresa
     AND v.codigo_almoxarifado IS NOT DISTINCT FROM almoxarifado;
END
$$;

CREATE FUNCTION telok_mat.recalcula_pendencia_compra(material numeric, empresa numeric)
  RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
  PERFORM pg_advisory_xact_lock(1002, hash_numeric(material));
  DELETE FROM telok_mat.pendencia_compra p
   WHERE p.codigo_material = material
     AND p.codigo_empresa = empresa;
  INSERT INTO telok_mat.pendencia_compra
  SELECT * FROM telok_mat.v_pendencia_compra v
   WHERE v.codigo_material = material
     AND v.codigo_empresa = empresa;
END
$$;

CREATE FUNCTION telok_mat.solicitacao_compra_aberta() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
  IF TG_OP <> 'INSERT' THEN
    PERFORM telok_mat.recalcula_solicitacao_aberta(OLD.codigo_material, OLD.codigo_empresa, OLD.codigo_almoxarifado);
  END IF;
  IF TG_OP = 'INSERT'
     OR (TG_OP = 'UPDATE'
         AND (NEW.codigo_material, NEW.codigo_empresa, NEW.codigo_almoxarifado)
             IS DISTINCT FROM (OLD.codigo_material, OLD.codigo_empresa, OLD.codigo_almoxarifado)) THEN
    PERFORM telok_mat.recalcula_solicitacao_aberta(NEW.codigo_material, NEW.codigo_empresa, NEW.codigo_almoxarifado);
  END IF;
  RETURN NULL;
END
$$;

CREATE TRIGGER solicitacao_compra_aberta_trg
  AFTER INSERT OR DELETE
     OR UPDATE OF ano_solicitacao, numero_solicitacao, codigo_material, codigo_empresa, codigo_almoxarifado,
                  quantidade, data, aprovado, id_item_compra, ano_processo, numero_processo
  ON telok_mat.solicitacao_compra
  FOR EACH ROW EXECUTE FUNCTION telok_mat.solicitacao_compra_aberta();

CREATE FUNCTION telok_mat.item_compra_pendencia() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  k record;
BEGIN
  FOR k IN
    SELECT DISTINCT x.codigo_material, o.codigo_empresa
      FROM (SELECT OLD.codigo_material, OLD.ano_ordem_compra, OLD.numero_ordem_compra WHERE TG_OP <> 'INSERT'
            UNION ALL
            SELECT NEW.codigo_material, NEW.ano_ordem_compra, NEW.numero_ordem_compra WHERE TG_OP <> 'DELETE') x
           JOIN telok_mat.ordem_compra o
             ON o.ano_ordem_compra = x.ano_ordem_compra
            AND o.numero_ordem_compra = x.numero_ordem_compra
  LOOP
    PERFORM telok_mat.recalcula_pendencia_compra(k.codigo_material, k.codigo_empresa);
  END LOOP;
  RETURN NULL;
END
$$;

CREATE TRIGGER item_compra_pendencia_trg
  AFTER INSERT OR DELETE
     OR UPDATE OF ano_ordem_compra, numero_ordem_compra, codigo_material, quantidade, quantidade_recebida, situacao
  ON telok_mat.item_compra
  FOR EACH ROW EXECUTE FUNCTION telok_mat.item_compra_pendencia();

-- An order's state and company decide its items' pending quantity; its existence, whether the
-- requisitions that name it are still open.
CREATE FUNCTION telok_mat.ordem_compra_pendencia() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  k record;
BEGIN
  FOR k IN
    SELECT DISTINCT ic.codigo_material, e.codigo_empresa
      FROM (SELECT OLD.ano_ordem_compra, OLD.numero_ordem_compra, OLD.codigo_empresa WHERE TG_OP <> 'INSERT'
            UNION ALL
            SELECT NEW.ano_ordem_compra, NEW.numero_ordem_compra, NEW.codigo_empresa WHERE TG_OP <> 'DELETE') e
           JOIN telok_mat.item_compra ic
             ON ic.ano_ordem_compra = e.ano_ordem_compra
            AND ic.numero_ordem_compra = e.numero_ordem_compra
  LOOP
    PERFORM telok_mat.recalcula_pendencia_compra(k.codigo_material, k.codigo_empresa);
  END LOOP;
  FOR k IN
    SELECT DISTINCT s.codigo_material, s.codigo_empresa, s.codigo_almoxarifado
      FROM (SELECT OLD.ano_ordem_compra, OLD.numero_ordem_compra WHERE TG_OP <> 'INSERT'
            UNION ALL
            SELECT NEW.ano_ordem_compra, NEW.numero_ordem_compra WHERE TG_OP <> 'DELETE') e
           JOIN telok_mat.solicitacao_compra s
             ON s.ano_processo = e.ano_ordem_compra
            AND s.numero_processo = e.numero_ordem_compra
  LOOP
    PERFORM telok_mat.recalcula_solicitacao_aberta(k.codigo_material, k.codigo_empresa, k.codigo_almoxarifado);
  END LOOP;
  RETURN NULL;
END
$$;

CREATE TRIGGER ordem_compra_pendencia_trg
  AFTER INSERT OR DELETE OR UPDATE OF ano_ordem_compra, numero_ordem_compra, codigo_empresa, situacao
  ON telok_mat.ordem_compra
  FOR EACH ROW EXECUTE FUNCTION telok_mat.ordem_compra_pendencia();

-- Quantity of the open requisitions of a material in a company, dated up to the given day.
-- Requisitions for another warehouse are left out (those without a warehouse count). The last
-- two arguments name a requisition (year, number) to leave out, 0 for none. Summed from the
-- requisitions themselves.
CREATE OR REPLACE FUNCTION telok_mat__pkg_solicitacao_compra.quantidade_solicitacao_detalhe(
    codigo_material numeric, codigo_almoxarifado numeric, codigo_empresa numeric,
    data oracle.date, ano_excluir numeric, numero_excluir numeric)
  RETURNS numeric
  LANGUAGE sql STABLE PARALLEL SAFE
AS $$
  SELECT coalesce(pg_catalog.sum(s.quantidade), 0)
    FROM telok_mat.solicitacao_compra s
   WHERE s.codigo_material = $1
     AND s.codigo_empresa = $3
     AND (s.codigo_almoxarifado IS NULL OR coalesce($2, 0) = 0 OR s.codigo_almoxarifado = $2)
     AND s.aprovado IN ('S', 'P')
     AND s.id_item_compra IS NULL
     AND s.quantidade > 0
     AND ($4 IS NULL OR s.data::pg_catalog.timestamp < pg_catalog.date_trunc('day', $4::pg_catalog.timestamp) + interval '1 day')
     AND NOT (s.ano_solicitacao = coalesce($5, 0) AND s.numero_solicitacao = coalesce($6, 0))
     AND NOT EXISTS (SELECT 1
                       FROM telok_mat.ordem_compra o
                      WHERE o.ano_ordem_compra = s.ano_processo
                        AND o.numero_ordem_compra = s.numero_processo);
$$;

REVOKE EXECUTE ON FUNCTION telok_mat.recalcula_solicitacao_aberta(numeric, numeric, numeric),
                           telok_mat.recalcula_pendencia_compra(numeric, numeric),
                           telok_mat.custo_medio_material_atual(), telok_mat.solicitacao_compra_aberta(),
                           telok_mat.item_compra_pendencia(), telok_mat.ordem_compra_pendencia()
  FROM PUBLIC;
COMMIT;
