BEGIN;
SET search_path = compat, oracle, pg_catalog, "$user", public;
SET client_min_messages = warning;
-- The numbers of the tables that the purchase recommendation reads are stored whole (with the
-- four-byte length header, never the one-byte short form). The server's numeric comparisons,
-- hashes and sums first copy a short-form value into a fresh allocation, and one search compares
-- and adds millions of them (index descents on product, material and warehouse, hash joins, the
-- sales totals): about a tenth of its time at 100,000 products. Plain storage keeps an updated or
-- copied value whole; an INSERT still hands the table short forms, so a trigger makes each
-- inserted number afresh (x + 0 is x, scale included). A number takes three bytes more.
DO $do$
DECLARE
  t regclass;
  cols text[];
BEGIN
  FOREACH t IN ARRAY ARRAY[
      'telok_mat.familia', 'telok_mat.grupo', 'telok_mat.grupo_usuario', 'telok_mat.identificacao',
      'telok_mat.material', 'telok_mat.almoxarifado', 'telok_mat.estoque', 'telok_mat.saldo_estoque',
      'telok_mat.solicitacao_compra',
      'telok_ven.linha', 'telok_ven.parametros', 'telok_ven.produto',
      'telok_ven.item_nota_fiscal', 'telok_pcp.lote_entrada']::regclass[] LOOP
    SELECT array_agg(quote_ident(a.attname) ORDER BY a.attnum) INTO cols
      FROM pg_catalog.pg_attribute a
     WHERE a.attrelid = t AND a.attnum > 0 AND NOT a.attisdropped
       AND a.atttypid = 'pg_catalog.numeric'::regtype;
    EXECUTE format('ALTER TABLE %s %s', t,
                   (SELECT string_agg(format('ALTER COLUMN %s SET STORAGE PLAIN', c), ', ') FROM unnest(cols) c));
    EXECUTE format($f$CREATE FUNCTION %s__numeros_completos() RETURNS trigger LANGUAGE plpgsql AS $b$
                      BEGIN %s RETURN NEW; END $b$$f$, t,
                   (SELECT string_agg(format('NEW.%1$s := NEW.%1$s + 0;', c), ' ') FROM unnest(cols) c));
    EXECUTE format('CREATE TRIGGER numeros_completos_trg BEFORE INSERT ON %1$s FOR EACH ROW EXECUTE FUNCTION %1$s__numeros_completos()', t);
  END LOOP;
END
$do$;
COMMIT;
