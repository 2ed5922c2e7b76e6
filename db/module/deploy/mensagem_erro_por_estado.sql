-- The user's text of a server error from its SQLSTATE and the objects it names (the lines
-- "SQLSTATE: ...", "CONSTRAINT: ..." and so on that the module adds under the message), which say
-- the same whatever language the server writes its messages in. A text without them (an error of
-- the client library, or of an older caller) is read by its words, as before.
BEGIN;
SET client_min_messages = warning;

-- The text rules of the first release, kept for a text without the lines.
ALTER FUNCTION telok__pkg_erro.mensagem_erro(text) RENAME TO mensagem_erro_pelo_texto;

CREATE FUNCTION telok__pkg_erro.mensagem_erro(erro text) RETURNS text
  LANGUAGE plpgsql STABLE
  SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  campo  text[];
  estado text;
  linha  text;
  m      text[];
  nome   text;
BEGIN
  estado := (regexp_match(erro, '\nSQLSTATE: ([0-9A-Z]{5})(\n|$)'))[1];
  IF estado IS NULL THEN
    RETURN telok__pkg_erro.mensagem_erro_pelo_texto(erro);
  END IF;
  -- Raised by our own code: passes through.
  m := regexp_match(erro, '(?:TELOK|ORA)-20[0-9]{3}:\s*([^\r\n]*)');
  IF m IS NOT NULL THEN
    RETURN btrim(m[1]);
  END IF;
  -- the message's first line, without its severity word (in the server's language)
  linha := btrim(regexp_replace(split_part(erro, E'\n', 1), '^\s*[[:upper:]]+\s*:\s*', ''));
  SELECT array_agg(x[1] || '=' || x[2]) INTO campo
    FROM regexp_matches(erro, '\n(SCHEMA|TABLE|COLUMN|DATATYPE|CONSTRAINT): ([^\r\n]*)', 'g') x;
  CASE estado
  WHEN '23505' THEN
    RETURN 'Registro já existe (chave duplicada: ' || coalesce(telok__pkg_erro.campo(campo, 'CONSTRAINT'), '?') || ').';
  WHEN '23503' THEN
    nome := telok__pkg_erro.campo(campo, 'CONSTRAINT');
    -- A change or deletion of the referenced row names the referenced table in its message; an
    -- insert or update of the referencing row does not.
    IF EXISTS (SELECT 1
                 FROM pg_constraint c
                      JOIN pg_class r ON r.oid = c.confrelid
                      JOIN pg_class t ON t.oid = c.conrelid
                      JOIN pg_namespace n ON n.oid = t.relnamespace
                WHERE c.contype = 'f' AND c.conname = nome
                  AND t.relname = telok__pkg_erro.campo(campo, 'TABLE')
                  AND n.nspname = telok__pkg_erro.campo(campo, 'SCHEMA')
                  AND r.oid <> t.oid
                  AND linha ~ ('\m' || regexp_replace(r.relname, '([^[:alnum:]_])', '\\\1', 'g') || '\M')) THEN
      RETURN 'Registro não pode ser excluído ou alterado: existem registros dependentes (' || nome || ').';
    END IF;
    RETURN 'Registro relacionado não encontrado (' || coalesce(nome, '?') || ').';
  WHEN '23502' THEN
    RETURN 'Campo obrigatório não informado: ' || upper(coalesce(telok__pkg_erro.campo(campo, 'COLUMN'), '?')) || '.';
  WHEN '23514' THEN
    RETURN 'Valor não permitido (' || coalesce(telok__pkg_erro.campo(campo, 'CONSTRAINT'), '?') || ').';
  WHEN '22012' THEN
    RETURN 'Divisão por zero.';
  WHEN '22007', '22008' THEN
    RETURN 'Data inválida.';
  WHEN '22P02' THEN
    -- the type's name stands in the message whatever its language
    IF linha ~ '\m(numeric|integer|bigint|smallint|double precision|real)\M' THEN
      -- the value follows the colon after the type, between the language's quotes
      RETURN 'Número inválido'
             || coalesce(': "' || (regexp_match(linha, '\m(?:numeric|integer|bigint|smallint|double precision|real)\M[^:]*:\s*.(.*).$'))[1] || '"', '')
             || '.';
    ELSIF linha ~ '\m(date|timestamp|time)\M' THEN
      RETURN 'Data inválida.';
    END IF;
  WHEN '22001' THEN
    m := regexp_match(linha, '\(([0-9]+)\)');
    IF m IS NOT NULL THEN
      RETURN 'Valor maior que o tamanho do campo (máximo ' || m[1] || ' caracteres).';
    END IF;
  WHEN '22003' THEN
    RETURN 'Valor numérico fora do limite permitido.';
  WHEN '42501' THEN
    -- The server's message ends with the object ("... table x" in any language); a message of
    -- ours has a colon in it.
    IF position(':' IN linha) = 0 THEN
      m := regexp_match(linha, '\s([[:alnum:]_.]+)$');
    END IF;
    RETURN 'Permissão negada' || coalesce(': usuário sem acesso a ' || upper(m[1]), '') || '.';
  WHEN '55P03', '40P01' THEN
    RETURN 'Registro em uso por outro usuário. Tente novamente.';
  ELSE
    NULL;
  END CASE;
  RETURN 'Erro no banco de dados: ' || CASE WHEN linha = '' THEN '(sem descrição)' ELSE linha END;
END
$$;

-- The value of a field among the NAME=value pairs.
CREATE FUNCTION telok__pkg_erro.campo(campos text[], nome text) RETURNS text
  LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, pg_temp
AS $$
  SELECT substr(c, length(nome) + 2) FROM unnest(campos) c WHERE c LIKE nome || '=%' LIMIT 1;
$$;
COMMIT;
