-- What a buyer's login may do outside the screens is no more than the screens let it do.
BEGIN;
SET search_path = compat, oracle, pg_catalog, "$user", public;
SET client_min_messages = warning;

-- Turning the log of bound values off is a superuser's setting: only a login that may take the
-- application role gets it from here, for the SET ROLE ... IDENTIFIED BY that follows. Any login
-- may call these (buyers do so before they hold the role's rights); the body refuses the others.
-- A fixed search_path keeps the transaction-local change: only the path reverts on return.
CREATE OR REPLACE FUNCTION telok.oculta_parametros_no_log() RETURNS void
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
  IF NOT pg_catalog.pg_has_role(session_user, 'telok_user', 'MEMBER') THEN
    RAISE EXCEPTION 'permissão negada: % não pode assumir o papel telok_user', session_user
      USING ERRCODE = '42501';
  END IF;
  PERFORM pg_catalog.set_config('log_parameter_max_length', '0', true),
          pg_catalog.set_config('log_parameter_max_length_on_error', '0', true);
END
$$;

CREATE OR REPLACE FUNCTION telok.restaura_parametros_no_log() RETURNS void
  LANGUAGE sql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
  SELECT pg_catalog.set_config(s.name, s.reset_val, true)
    FROM pg_catalog.pg_settings s
   WHERE s.name IN ('log_parameter_max_length', 'log_parameter_max_length_on_error');
$$;

-- The password check answers only for a role the login may take. A failed check is written to the
-- server log with the login's name and answered after a second, so that guessing is slow and seen
-- (a rollback does not take back either).
CREATE OR REPLACE FUNCTION telok.confere_senha_papel(role_name text, password text) RETURNS boolean
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  papel_alvo name := pg_catalog.lower(role_name);
  certa boolean;
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles r WHERE r.rolname = papel_alvo)
     OR NOT pg_catalog.pg_has_role(session_user, papel_alvo, 'MEMBER') THEN
    certa := false;
  ELSE
    certa := coalesce((SELECT s.senha_hash = public.crypt(password, s.senha_hash)
                         FROM telok.senha_papel s
                        WHERE s.papel = papel_alvo), false);
  END IF;
  IF NOT certa THEN
    RAISE LOG 'senha do papel % recusada para o login %', papel_alvo, session_user;
    PERFORM pg_catalog.pg_sleep(1);
  END IF;
  RETURN certa;
END
$$;

-- Requisitions: a buyer's login with the application role reads them all, and writes only what the
-- console and its requisition view write: its own new requisitions of origin "Console", for
-- materials of the groups it may request; changes to the quantity, delivery date and notes of
-- requisitions of origin "Console" of those materials; and the deletion of those. The ERP's other
-- programs, under roles of their own, are not concerned.
CREATE FUNCTION telok_mat.material_do_comprador(codigo_material bigint) RETURNS boolean
  LANGUAGE sql STABLE PARALLEL SAFE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
  SELECT EXISTS (SELECT 1
                   FROM telok_ven.produto p
                        JOIN telok_mat.grupo_usuario gu ON gu.codigo_grupo = p.codigo_grupo
                  WHERE p.codigo_material = $1
                    AND gu.usuario = session_user::text
                    AND gu.solicita_compra = 1);
$$;
REVOKE ALL ON FUNCTION telok_mat.material_do_comprador(bigint) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION telok_mat.material_do_comprador(bigint) TO telok_user;

ALTER TABLE telok_mat.solicitacao_compra ENABLE ROW LEVEL SECURITY;
CREATE POLICY telok_fora_do_modulo ON telok_mat.solicitacao_compra
  USING (NOT pg_catalog.pg_has_role(current_user, 'telok_user', 'USAGE'))
  WITH CHECK (NOT pg_catalog.pg_has_role(current_user, 'telok_user', 'USAGE'));
CREATE POLICY telok_le ON telok_mat.solicitacao_compra FOR SELECT TO telok_user USING (true);
CREATE POLICY telok_insere ON telok_mat.solicitacao_compra FOR INSERT TO telok_user
  WITH CHECK (codigo_usuario = session_user::text AND origem = 'C'
              AND telok_mat.material_do_comprador(codigo_material));
CREATE POLICY telok_altera ON telok_mat.solicitacao_compra FOR UPDATE TO telok_user
  USING (origem = 'C' AND telok_mat.material_do_comprador(codigo_material))
  WITH CHECK (origem = 'C' AND telok_mat.material_do_comprador(codigo_material));
CREATE POLICY telok_exclui ON telok_mat.solicitacao_compra FOR DELETE TO telok_user
  USING (origem = 'C' AND telok_mat.material_do_comprador(codigo_material));
REVOKE UPDATE ON telok_mat.solicitacao_compra FROM telok_user;
GRANT UPDATE (quantidade, previsao_entrega, observacao) ON telok_mat.solicitacao_compra TO telok_user;

-- Trigger functions are called by their triggers only.
REVOKE EXECUTE ON FUNCTION telok_mat.custo_medio_material_atual(), telok_mat.solicitacao_compra_aberta(),
                           telok_mat.item_compra_pendencia(), telok_mat.ordem_compra_pendencia()
  FROM PUBLIC;

-- The view is read with the reader's rights, so the rules above hold through it too.
ALTER VIEW telok_mat.v_solicitacao_compra_usuario SET (security_invoker = true);
REVOKE INSERT, UPDATE, DELETE ON telok_mat.v_solicitacao_compra_usuario FROM telok_user;
COMMIT;
