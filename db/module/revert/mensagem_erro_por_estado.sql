BEGIN;
SET client_min_messages = warning;
DROP FUNCTION telok__pkg_erro.mensagem_erro(text), telok__pkg_erro.campo(text[], text);
ALTER FUNCTION telok__pkg_erro.mensagem_erro_pelo_texto(text) RENAME TO mensagem_erro;
COMMIT;
