BEGIN;
SET search_path = compat, oracle, pg_catalog, "$user", public;
SET client_min_messages = warning;
-- Server packages: one schema per Oracle package, holding plain functions.
-- Functions that the recommendation query calls once per row carry no SET
-- clause (it would stop inlining and costs a settings save/restore per call);
-- their bodies name every object with its schema instead.

CREATE SCHEMA telok__pkg_telok;
CREATE SCHEMA telok__pkg_erro;
CREATE SCHEMA telok_fis__pkg_inconsistencia_contabil;
CREATE SCHEMA telok_mat__pkg_solicitacao_compra;
CREATE SCHEMA telok_mat__pkg_ordem_compra;

-- Session state -----------------------------------------------------------------

-- Current company of the connection (null when never set).
CREATE FUNCTION telok__pkg_telok.get_empresa() RETURNS integer
  LANGUAGE sql STABLE PARALLEL SAFE
  RETURN NULLIF(pg_catalog.current_setting('telok.empresa', true), '')::numeric::integer;

-- Kept for the life of the connection; a rollback undoes it.
CREATE PROCEDURE telok__pkg_telok.set_empresa(codigo_empresa numeric)
  LANGUAGE sql
AS $$
  SELECT pg_catalog.set_config('telok.empresa', codigo_empresa::text, false);
$$;

-- Dates as day/month/year for input, ISO for output; Brazilian number and
-- money formats where the server has that locale.
CREATE PROCEDURE telok.set_nls_parameters()
  LANGUAGE plpgsql
AS $$
BEGIN
  PERFORM pg_catalog.set_config('DateStyle', 'ISO, DMY', false);
  -- orafce's nls_date_format stays unset: it would print dates without their time, and the
  -- client formats dates itself (dd/mm/yyyy).
  BEGIN
    PERFORM pg_catalog.set_config('lc_numeric', 'pt_BR.UTF-8', false);
    PERFORM pg_catalog.set_config('lc_monetary', 'pt_BR.UTF-8', false);
  EXCEPTION WHEN invalid_parameter_value THEN
    NULL;  -- locale not installed on this server: keep the defaults
  END;
END
$$;

-- Error messages ----------------------------------------------------------------

-- Turns the raw text of a server error into a short message for the user.
-- Messages raised by our own code (TELOK-20nnn or ORA-20nnn) pass through.
CREATE FUNCTION telok__pkg_erro.mensagem_erro(erro text) RETURNS text
  LANGUAGE plpgsql IMMUTABLE
  SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  linha text;
  m     text[];
BEGIN
  IF erro IS NULL THEN
    RETURN NULL;
  END IF;
  -- first non-empty line, without the severity prefix
  SELECT l INTO linha
    FROM regexp_split_to_table(erro, E'\r?\n') AS l
   WHERE btrim(l) <> ''
   LIMIT 1;
  linha := regexp_replace(coalesce(linha, ''), '^\s*(ERROR|ERRO|FATAL|PANIC)\s*:\s*', '');
  linha := btrim(linha);

  m := regexp_match(erro, '(?:TELOK|ORA)-20[0-9]{3}:\s*([^\r\n]*)');
  IF m IS NOT NULL THEN
    RETURN btrim(m[1]);
  END IF;

  m := regexp_match(linha, 'duplicate key value violates unique constraint "([^"]+)"');
  IF m IS NOT NULL THEN
    RETURN 'Registro já existe (chave duplicada: ' || m[1] || ').';
  END IF;

  m := regexp_match(erro, 'update or delete on table "([^"]+)" violates foreign key constraint "([^"]+)"');
  IF m IS NOT NULL THEN
    RETURN 'Registro não pode ser excluído ou alterado: existem registros dependentes (' || m[2] || ').';
  END IF;

  m := regexp_match(linha, 'violates foreign key constraint "([^"]+)"');
  IF m IS NOT NULL THEN
    RETURN 'Registro relacionado não encontrado (' || m[1] || ').';
  END IF;

  m := regexp_match(linha, 'null value in column "([^"]+)"');
  IF m IS NOT NULL THEN
    RETURN 'Campo obrigatório não informado: ' || upper(m[1]) || '.';
  END IF;

  m := regexp_match(linha, 'violates check constraint "([^"]+)"');
  IF m IS NOT NULL THEN
    RETURN 'Valor não permitido (' || m[1] || ').';
  END IF;

  IF linha ~ 'division by zero' THEN
    RETURN 'Divisão por zero.';
  END IF;

  m := regexp_match(linha, 'invalid input syntax for type (numeric|integer|bigint|smallint|double precision|real)(?:: "(.*)")?');
  IF m IS NOT NULL THEN
    RETURN 'Número inválido' || coalesce(': "' || m[2] || '"', '') || '.';
  END IF;

  IF linha ~ 'invalid input syntax for type (date|timestamp|time)'
     OR linha ~ 'date/time field value out of range'
     OR linha ~ 'invalid value ".*" for "'
     OR linha ~ 'is out of range for type timestamp'
     OR linha ~ 'input string is too short for datetime format' THEN
    RETURN 'Data inválida.';
  END IF;

  m := regexp_match(linha, 'value too long for type [a-z ]+\(([0-9]+)\)');
  IF m IS NOT NULL THEN
    RETURN 'Valor maior que o tamanho do campo (máximo ' || m[1] || ' caracteres).';
  END IF;

  IF linha ~ 'numeric field overflow' OR linha ~ 'out of range for type' THEN
    RETURN 'Valor numérico fora do limite permitido.';
  END IF;

  m := regexp_match(linha, 'permission denied for (?:table|relation|view|sequence|schema|function|procedure) ([^ ]+)');
  IF m IS NOT NULL THEN
    RETURN 'Permissão negada: usuário sem acesso a ' || upper(m[1]) || '.';
  END IF;
  IF linha ~ 'permission denied' THEN
    RETURN 'Permissão negada.';
  END IF;

  IF linha ~ 'could not obtain lock' OR linha ~ 'deadlock detected' OR linha ~ 'canceling statement due to lock timeout' THEN
    RETURN 'Registro em uso por outro usuário. Tente novamente.';
  END IF;

  -- Only what comes from the server or its driver is labelled; the module's own messages are
  -- already written for the user.
  IF erro ~ '^\s*(ERROR|ERRO|FATAL|PANIC)\s*:'
     OR linha ~ '^(server closed the connection|no connection to the server|could not (connect|send|receive)|connection to server|SSL (SYSCALL )?error|lost synchronization with server)' THEN
    RETURN 'Erro no banco de dados: ' || CASE WHEN linha = '' THEN '(sem descrição)' ELSE linha END;
  END IF;
  IF btrim(erro) = '' THEN
    RETURN 'Erro sem descrição.';
  END IF;
  RETURN erro;
END
$$;

-- Accounting inconsistencies ------------------------------------------------------

-- Records the problems of the pending accounting entries of the current
-- company (all companies when none is set): the problem stored by the
-- posting plus what the validation below finds.
CREATE PROCEDURE telok_fis__pkg_inconsistencia_contabil.grava_inconsistencia()
  LANGUAGE sql
  SET search_path = compat, oracle, pg_catalog, "$user", public
AS $$
  INSERT INTO telok_fis.inconsistencia_contabilizacao
         (codigo_empresa, data, chave, especie, documento, descricao_erro)
  SELECT l.codigo_empresa, l.data, l.chave, l.especie, l.documento, v.erros
    FROM telok_fis.lancamento_contabil_pendente l
         CROSS JOIN LATERAL (
           SELECT pg_catalog.concat_ws(' ',
                    NULLIF(pg_catalog.btrim(l.problema), ''),
                    CASE WHEN l.conta_debito IS NULL THEN 'Conta de débito não informada.' END,
                    CASE WHEN l.conta_credito IS NULL THEN 'Conta de crédito não informada.' END,
                    CASE WHEN l.conta_debito = l.conta_credito THEN 'Conta de débito igual à conta de crédito.' END,
                    CASE WHEN l.valor <= 0 THEN 'Valor do lançamento deve ser maior que zero.' END) AS erros) v
   WHERE v.erros <> ''
     AND (coalesce(telok__pkg_telok.get_empresa(), 0) <= 0
          OR l.codigo_empresa = telok__pkg_telok.get_empresa());
$$;

CREATE PROCEDURE telok_fis__pkg_inconsistencia_contabil.zera_inconsistencia()
  LANGUAGE sql
  SET search_path = compat, oracle, pg_catalog, "$user", public
AS $$
  DELETE FROM telok_fis.inconsistencia_contabilizacao i
   WHERE coalesce(telok__pkg_telok.get_empresa(), 0) <= 0
      OR i.codigo_empresa = telok__pkg_telok.get_empresa();
$$;

-- Figures per material that the recommendation shows on every row, kept by triggers (see the
-- packages) so that each is one index lookup there.
-- Open requisitions per material, company and warehouse (null: those without a warehouse).
CREATE TABLE telok_mat.solicitacao_aberta (
  codigo_material     numeric   NOT NULL,
  codigo_empresa      numeric   NOT NULL,
  codigo_almoxarifado numeric,
  quantidade          numeric   NOT NULL,
  data_ultima         timestamp NOT NULL,  -- the latest requisition among them
  UNIQUE NULLS NOT DISTINCT (codigo_material, codigo_empresa, codigo_almoxarifado)
);
-- The lookups of the recommendation go by hash: a B-tree descent over numeric keys compares (and
-- copies) a numeric at every step, and is the larger part of a lookup made once per row.
CREATE INDEX solicitacao_aberta_material_hx ON telok_mat.solicitacao_aberta USING hash (codigo_material);
-- Quantity still to be received on open purchase-order items, per material and company.
CREATE TABLE telok_mat.pendencia_compra (
  codigo_material numeric NOT NULL,
  codigo_empresa  numeric NOT NULL,
  quantidade      numeric NOT NULL,
  PRIMARY KEY (codigo_material, codigo_empresa)
);
CREATE INDEX pendencia_compra_material_hx ON telok_mat.pendencia_compra USING hash (codigo_material);

-- The latest average cost per material and company, with its day.
CREATE TABLE telok_mat.custo_medio_atual (
  codigo_material numeric NOT NULL,
  codigo_empresa  numeric NOT NULL,
  data            date    NOT NULL,
  custo_medio     numeric NOT NULL,
  PRIMARY KEY (codigo_material, codigo_empresa)
);

-- Average cost of a material in a company on a date: the latest cost at or
-- before it, from the history.
CREATE FUNCTION telok_mat.custo_medio_historico(codigo_material numeric, data oracle.date, codigo_empresa numeric)
  RETURNS numeric
  LANGUAGE sql STABLE PARALLEL SAFE
AS $$
  SELECT c.custo_medio
    FROM telok_mat.custo_medio_material c
   WHERE c.codigo_material = $1
     AND c.codigo_empresa = $3
     AND c.data::timestamp <= $2::timestamp
   ORDER BY c.codigo_material DESC, c.codigo_empresa DESC, c.data DESC
   LIMIT 1;
$$;

-- The same, read from the kept latest cost when it is not dated after the day (one lookup by key
-- instead of a backward scan of the history).
-- A function called once per row of the module's statements has its body in a companion named
-- <name>__em_linha: the same arguments, plain SQL, one row of the function's type (none for null).
-- The module's statements call the companion, as (SELECT * FROM <name>__em_linha(...)), which the
-- server inlines into the statement as a subquery; a call of the function itself starts an executor
-- for its body on every row, which costs several times the lookup. The function reads its companion.
CREATE FUNCTION telok_mat.custo_medio__em_linha(codigo_material numeric, data oracle.date, codigo_empresa numeric)
  RETURNS TABLE (custo_medio numeric)
  LANGUAGE sql STABLE PARALLEL SAFE
AS $$
  SELECT CASE WHEN k.data::timestamp <= $2::timestamp THEN k.custo_medio
              ELSE telok_mat.custo_medio_historico($1, $2, $3)
         END
    FROM telok_mat.custo_medio_atual k
   WHERE k.codigo_material = $1
     AND k.codigo_empresa = $3;
$$;

CREATE FUNCTION telok_mat.custo_medio(codigo_material numeric, data oracle.date, codigo_empresa numeric)
  RETURNS numeric
  LANGUAGE sql STABLE PARALLEL SAFE
AS $$
  SELECT * FROM telok_mat.custo_medio__em_linha($1, $2, $3);
$$;

-- What the kept latest cost holds: the history's latest row per material and company.
CREATE VIEW telok_mat.v_custo_medio_atual AS
  SELECT DISTINCT ON (c.codigo_material, c.codigo_empresa)
         c.codigo_material, c.codigo_empresa, c.data, c.custo_medio
    FROM telok_mat.custo_medio_material c
   ORDER BY c.codigo_material, c.codigo_empresa, c.data DESC;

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

-- Purchases -------------------------------------------------------------------------

-- Today on the server's clock, without the time (inlined wherever it is called).
CREATE FUNCTION telok_mat__pkg_solicitacao_compra.hoje() RETURNS timestamp
  LANGUAGE sql STABLE PARALLEL SAFE
  RETURN pg_catalog.date_trunc('day', oracle.sysdate()::pg_catalog.timestamp);

-- Sales per product over the last MESES months up to yesterday, and in the
-- last three 7-day weeks ending yesterday: the first week is the latest one,
-- [today-7, today), the second [today-14, today-7), the third
-- [today-21, today-14). Only sales inside the period count in a week.
-- Plain SQL, without settings of its own and with every name qualified, so that the planner
-- inlines it into the recommendation: only the products listed there are summed, each through the
-- sales index by product and date. Each bound is an uncorrelated subquery, which the server
-- evaluates once per statement; written as plain expressions they are recomputed for every product
-- (the index bounds) and every sales line (the weeks).
CREATE FUNCTION telok_mat__pkg_solicitacao_compra.ppl_ultimas_vendas(meses numeric)
  RETURNS TABLE (sequencial_produto numeric, total_vendas_mes numeric,
                 total_vendas_terc_semana numeric, total_vendas_seg_semana numeric,
                 total_vendas_prim_semana numeric)
  LANGUAGE sql STABLE PARALLEL SAFE
AS $$
  SELECT p.sequencial_produto, v.total, v.terceira, v.segunda, v.primeira
    FROM telok_ven.produto p
         CROSS JOIN LATERAL (
           SELECT pg_catalog.sum(i.quantidade) AS total,
                  coalesce(pg_catalog.sum(i.quantidade) FILTER (
                    WHERE i.data_emissao >= (SELECT telok_mat__pkg_solicitacao_compra.hoje() - interval '21 days')
                      AND i.data_emissao < (SELECT telok_mat__pkg_solicitacao_compra.hoje() - interval '14 days')), 0)
                    AS terceira,
                  coalesce(pg_catalog.sum(i.quantidade) FILTER (
                    WHERE i.data_emissao >= (SELECT telok_mat__pkg_solicitacao_compra.hoje() - interval '14 days')
                      AND i.data_emissao < (SELECT telok_mat__pkg_solicitacao_compra.hoje() - interval '7 days')), 0)
                    AS segunda,
                  coalesce(pg_catalog.sum(i.quantidade) FILTER (
                    WHERE i.data_emissao >= (SELECT telok_mat__pkg_solicitacao_compra.hoje() - interval '7 days')), 0)
                    AS primeira
             FROM telok_ven.item_nota_fiscal i
            WHERE i.sequencial_produto = p.sequencial_produto
              AND i.cancelado = 0
              AND i.data_emissao >= (SELECT compat.add_months(telok_mat__pkg_solicitacao_compra.hoje()::oracle.date, -$1)
                                              ::pg_catalog.timestamp)
              AND i.data_emissao < (SELECT telok_mat__pkg_solicitacao_compra.hoje())) v
   WHERE v.total IS NOT NULL
$$;

-- Open requisitions and pending purchases, kept per material -----------------------

-- What the kept figures hold, by their keys. A requisition is open when approved or pending, not
-- linked to a purchase-order item nor to an existing order, with a quantity above zero; the
-- requisition numbered 0 of year 0 is never counted (0, 0 names no requisition to leave out).
CREATE VIEW telok_mat.v_solicitacao_aberta AS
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

CREATE VIEW telok_mat.v_pendencia_compra AS
  SELECT ic.codigo_material, o.codigo_empresa, sum(GREATEST(ic.quantidade - ic.quantidade_recebida, 0)) AS quantidade
    FROM telok_mat.item_compra ic
         JOIN telok_mat.ordem_compra o
           ON o.ano_ordem_compra = ic.ano_ordem_compra
          AND o.numero_ordem_compra = ic.numero_ordem_compra
   WHERE o.situacao = 'A'
     AND ic.situacao = 'A'
   GROUP BY ic.codigo_material, o.codigo_empresa;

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
CREATE FUNCTION telok_mat__pkg_solicitacao_compra.quantidade_solicitacao_detalhe(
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

-- The same, read from the kept figures, unless a requisition is to be left out or one of them is
-- dated after the day. The day is looked at last: it is the caller's expression, worked out on
-- every row, and most materials have no open requisition.
CREATE FUNCTION telok_mat__pkg_solicitacao_compra.quantidade_solicitacao__em_linha(
    codigo_material numeric, codigo_almoxarifado numeric, codigo_empresa numeric,
    data oracle.date, ano_excluir numeric, numero_excluir numeric)
  RETURNS TABLE (quantidade numeric)
  LANGUAGE sql STABLE PARALLEL SAFE
AS $$
  SELECT CASE WHEN coalesce($5, 0) = 0 AND coalesce($6, 0) = 0
                   AND (a.ultima IS NULL OR $4 IS NULL
                        OR a.ultima < pg_catalog.date_trunc('day', $4::pg_catalog.timestamp) + interval '1 day')
              THEN coalesce(a.total, 0)
              ELSE telok_mat__pkg_solicitacao_compra.quantidade_solicitacao_detalhe($1, $2, $3, $4, $5, $6)
         END
    FROM (SELECT pg_catalog.sum(k.quantidade) AS total, pg_catalog.max(k.data_ultima) AS ultima
            FROM telok_mat.solicitacao_aberta k
           WHERE k.codigo_material = $1
             AND k.codigo_empresa = $3
             AND (k.codigo_almoxarifado IS NULL OR coalesce($2, 0) = 0 OR k.codigo_almoxarifado = $2)) a;
$$;

CREATE FUNCTION telok_mat__pkg_solicitacao_compra.quantidade_solicitacao(
    codigo_material numeric, codigo_almoxarifado numeric, codigo_empresa numeric,
    data oracle.date, ano_excluir numeric, numero_excluir numeric)
  RETURNS numeric
  LANGUAGE sql STABLE PARALLEL SAFE
AS $$
  SELECT * FROM telok_mat__pkg_solicitacao_compra.quantidade_solicitacao__em_linha($1, $2, $3, $4, $5, $6);
$$;

-- Quantity still to be received on the open items of open purchase orders of
-- a material in a company.
CREATE FUNCTION telok_mat__pkg_ordem_compra.quantidade_pendente__em_linha(codigo_material numeric,
                                                                        codigo_empresa numeric)
  RETURNS TABLE (quantidade numeric)
  LANGUAGE sql STABLE PARALLEL SAFE
AS $$
  SELECT coalesce((SELECT p.quantidade
                     FROM telok_mat.pendencia_compra p
                    WHERE p.codigo_material = $1
                      AND p.codigo_empresa = $2), 0);
$$;

CREATE FUNCTION telok_mat__pkg_ordem_compra.quantidade_pendente(codigo_material numeric, codigo_empresa numeric)
  RETURNS numeric
  LANGUAGE sql STABLE PARALLEL SAFE
AS $$
  SELECT * FROM telok_mat__pkg_ordem_compra.quantidade_pendente__em_linha($1, $2);
$$;

-- The kept figures of the data already there.
INSERT INTO telok_mat.custo_medio_atual SELECT * FROM telok_mat.v_custo_medio_atual;
INSERT INTO telok_mat.pendencia_compra SELECT * FROM telok_mat.v_pendencia_compra;
INSERT INTO telok_mat.solicitacao_aberta SELECT * FROM telok_mat.v_solicitacao_aberta;
COMMIT;
