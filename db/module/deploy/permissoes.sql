BEGIN;
SET search_path = compat, oracle, pg_catalog, "$user", public;
SET client_min_messages = warning;
-- What the application role may do.

GRANT USAGE ON SCHEMA telok, telok_mat, telok_ven, telok_pcp, telok_fis, telok_rh,
                      telok__pkg_telok, telok__pkg_erro, telok_fis__pkg_inconsistencia_contabil,
                      telok_mat__pkg_saldo_estoque, telok_mat__pkg_solicitacao_compra,
                      telok_mat__pkg_ordem_compra, compat, oracle
  TO telok_user;

GRANT SELECT ON ALL TABLES IN SCHEMA telok_mat, telok_ven, telok_pcp, telok_fis, telok_rh TO telok_user;
GRANT SELECT, INSERT, UPDATE, DELETE ON telok.telok_session TO telok_user;
GRANT SELECT, INSERT, UPDATE, DELETE ON telok_mat.solicitacao_compra TO telok_user;
GRANT SELECT, INSERT, UPDATE, DELETE ON telok_mat.v_solicitacao_compra_usuario TO telok_user;
GRANT SELECT, INSERT, UPDATE, DELETE ON telok_fis.inconsistencia_contabilizacao TO telok_user;
GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA telok_mat TO telok_user;

GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA telok__pkg_telok, telok__pkg_erro,
                 telok_fis__pkg_inconsistencia_contabil, telok_mat__pkg_saldo_estoque,
                 telok_mat__pkg_solicitacao_compra, telok_mat__pkg_ordem_compra, telok_mat, compat
  TO telok_user;
GRANT EXECUTE ON ALL PROCEDURES IN SCHEMA telok__pkg_telok, telok_fis__pkg_inconsistencia_contabil TO telok_user;
GRANT EXECUTE ON FUNCTION telok.session_key() TO telok_user;
GRANT EXECUTE ON PROCEDURE telok.limpa_telok_session() TO telok_user;
-- The kept per-material figures are written only by their triggers.
REVOKE EXECUTE ON FUNCTION telok_mat.recalcula_solicitacao_aberta(numeric, numeric, numeric),
                           telok_mat.recalcula_pendencia_compra(numeric, numeric)
  FROM PUBLIC, telok_user;
GRANT EXECUTE ON PROCEDURE telok.set_nls_parameters() TO telok_user;

-- Buyers do not inherit the role's rights (they are NOINHERIT): a buyer's login takes them only by
-- enabling the role, which these allow every login to ask for.
GRANT USAGE ON SCHEMA telok TO PUBLIC;
GRANT EXECUTE ON FUNCTION telok.confere_senha_papel(text, text), telok.set_role_identified(text, text),
                          telok.oculta_parametros_no_log(), telok.restaura_parametros_no_log()
  TO PUBLIC;
COMMIT;
