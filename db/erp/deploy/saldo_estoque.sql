BEGIN;
SET search_path = compat, oracle, pg_catalog, "$user", public;
SET client_min_messages = warning;

CREATE SCHEMA telok_mat__pkg_saldo_estoque;

-- Stock ---------------------------------------------------------------------------

-- Balance of a material in a warehouse on a day: the latest balance row at or
-- before it. Not STRICT, so that the planner can inline it into the caller.
CREATE FUNCTION telok_mat__pkg_saldo_estoque.ppl_saldo_estoque_atual(
    codigo_empresa bigint, codigo_almoxarifado bigint, codigo_material bigint, data oracle.date)
  RETURNS TABLE (peso numeric, quantidade numeric)
  LANGUAGE sql STABLE PARALLEL SAFE
AS $$
  SELECT s.peso, s.quantidade
    FROM telok_mat.saldo_estoque s
   WHERE s.codigo_empresa = $1
     AND s.codigo_almoxarifado = $2
     AND s.codigo_material = $3
     AND s.data::timestamp <= $4::timestamp
   ORDER BY s.codigo_empresa DESC, s.codigo_almoxarifado DESC, s.codigo_material DESC, s.data DESC
   LIMIT 1;
$$;

-- Keeps the daily balance in step with the movements: the day's row is made
-- from the previous balance, and every later row moves by the same amount.
CREATE FUNCTION telok_mat.movimento_estoque_saldo() RETURNS trigger
  LANGUAGE plpgsql
  SET search_path = compat, oracle, pg_catalog, "$user", public
AS $$
DECLARE
  sinal numeric;
  dia   oracle.date;
  mov   telok_mat.movimento_estoque;
BEGIN
  FOR i IN 1..2 LOOP
    IF i = 1 AND TG_OP IN ('UPDATE', 'DELETE') THEN
      mov := OLD; sinal := -1;
    ELSIF i = 2 AND TG_OP IN ('INSERT', 'UPDATE') THEN
      mov := NEW; sinal := 1;
    ELSE
      CONTINUE;
    END IF;
    IF mov.tipo = 'S' THEN
      sinal := -sinal;
    END IF;
    dia := date_trunc('day', mov.data::timestamp)::oracle.date;
    INSERT INTO telok_mat.saldo_estoque AS s
           (codigo_empresa, codigo_almoxarifado, codigo_material, data, peso, quantidade)
    SELECT mov.codigo_empresa, mov.codigo_almoxarifado, mov.codigo_material, dia,
           coalesce(p.peso, 0), coalesce(p.quantidade, 0)
      FROM (SELECT NULL) x
           LEFT JOIN telok_mat__pkg_saldo_estoque.ppl_saldo_estoque_atual(
                       mov.codigo_empresa, mov.codigo_almoxarifado, mov.codigo_material, dia) p ON true
    ON CONFLICT (codigo_empresa, codigo_almoxarifado, codigo_material, data) DO NOTHING;
    UPDATE telok_mat.saldo_estoque s
       SET peso = s.peso + sinal * mov.peso,
           quantidade = s.quantidade + sinal * mov.quantidade
     WHERE s.codigo_empresa = mov.codigo_empresa
       AND s.codigo_almoxarifado = mov.codigo_almoxarifado
       AND s.codigo_material = mov.codigo_material
       AND s.data >= dia;
  END LOOP;
  RETURN NULL;
END
$$;

CREATE TRIGGER movimento_estoque_saldo_trg
  AFTER INSERT OR UPDATE OR DELETE ON telok_mat.movimento_estoque
  FOR EACH ROW EXECUTE FUNCTION telok_mat.movimento_estoque_saldo();
COMMIT;
