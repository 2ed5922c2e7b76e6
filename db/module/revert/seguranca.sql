BEGIN;
SET client_min_messages = warning;
ALTER VIEW telok_mat.v_solicitacao_compra_usuario RESET (security_invoker);
GRANT INSERT, UPDATE, DELETE ON telok_mat.v_solicitacao_compra_usuario TO telok_user;
REVOKE UPDATE (quantidade, previsao_entrega, observacao) ON telok_mat.solicitacao_compra FROM telok_user;
GRANT UPDATE ON telok_mat.solicitacao_compra TO telok_user;
DROP POLICY telok_fora_do_modulo ON telok_mat.solicitacao_compra;
DROP POLICY telok_le ON telok_mat.solicitacao_compra;
DROP POLICY telok_insere ON telok_mat.solicitacao_compra;
DROP POLICY telok_altera ON telok_mat.solicitacao_compra;
DROP POLICY telok_exclui ON telok_mat.solicitacao_compra;
ALTER TABLE telok_mat.solicitacao_compra DISABLE ROW LEVEL SECURITY;
DROP FUNCTION telok_mat.material_do_comprador(bigint);
GRANT EXECUTE ON FUNCTION telok_mat.custo_medio_material_atual(), telok_mat.solicitacao_compra_aberta(),
                          telok_mat.item_compra_pendencia(), telok_mat.ordem_compra_pendencia()
  TO PUBLIC;

CREATE OR REPLACE FUNCTION telok.confere_senha_papel(role_name text, password text) RETURNS boolean
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
  SELECT coalesce((SELECT s.senha_hash = public.crypt(password, s.senha_hash)
                     FROM telok.senha_papel s
                    WHERE s.papel = lower(role_name)), false);
$$;
CREATE OR REPLACE FUNCTION telok.restaura_parametros_no_log() RETURNS void
  LANGUAGE sql VOLATILE SECURITY DEFINER
AS $$
  SELECT pg_catalog.set_config(s.name, s.reset_val, true)
    FROM pg_catalog.pg_settings s
   WHERE s.name IN ('log_parameter_max_length', 'log_parameter_max_length_on_error');
$$;
CREATE OR REPLACE FUNCTION telok.oculta_parametros_no_log() RETURNS void
  LANGUAGE sql VOLATILE SECURITY DEFINER
AS $$
  SELECT pg_catalog.set_config('log_parameter_max_length', '0', true),
         pg_catalog.set_config('log_parameter_max_length_on_error', '0', true);
$$;
COMMIT;
