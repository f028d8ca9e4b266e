package kestro.standin.installer;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/** Just enough JSON for an install profile: objects, arrays, strings, numbers, literals. */
final class Json {
  private final String text;
  private int at;

  private Json(String text) {
    this.text = text;
  }

  static Object parse(String text) {
    Json reader = new Json(text);
    Object value = reader.value();
    reader.space();
    if (reader.at != text.length()) throw reader.failure("text after the value");
    return value;
  }

  @SuppressWarnings("unchecked")
  static Map<String, Object> object(Object value) {
    return value instanceof Map ? (Map<String, Object>) value : new LinkedHashMap<String, Object>();
  }

  @SuppressWarnings("unchecked")
  static List<Object> array(Object value) {
    return value instanceof List ? (List<Object>) value : new ArrayList<Object>();
  }

  static String string(Object value) {
    return value instanceof String ? (String) value : "";
  }

  private Object value() {
    space();
    if (at >= text.length()) throw failure("end of text");
    char c = text.charAt(at);
    if (c == '{') return objectValue();
    if (c == '[') return arrayValue();
    if (c == '"') return stringValue();
    if (text.startsWith("true", at)) return literal("true", Boolean.TRUE);
    if (text.startsWith("false", at)) return literal("false", Boolean.FALSE);
    if (text.startsWith("null", at)) return literal("null", null);
    int start = at;
    while (at < text.length() && "+-0123456789.eE".indexOf(text.charAt(at)) >= 0) at++;
    if (start == at) throw failure("unexpected character");
    return Double.valueOf(text.substring(start, at));
  }

  private Object literal(String word, Object value) {
    at += word.length();
    return value;
  }

  private Map<String, Object> objectValue() {
    Map<String, Object> members = new LinkedHashMap<String, Object>();
    at++;
    space();
    if (peek() == '}') {
      at++;
      return members;
    }
    while (true) {
      space();
      String key = stringValue();
      space();
      expect(':');
      members.put(key, value());
      space();
      if (peek() == ',') {
        at++;
        continue;
      }
      expect('}');
      return members;
    }
  }

  private List<Object> arrayValue() {
    List<Object> items = new ArrayList<Object>();
    at++;
    space();
    if (peek() == ']') {
      at++;
      return items;
    }
    while (true) {
      items.add(value());
      space();
      if (peek() == ',') {
        at++;
        continue;
      }
      expect(']');
      return items;
    }
  }

  private String stringValue() {
    expect('"');
    StringBuilder out = new StringBuilder();
    while (true) {
      if (at >= text.length()) throw failure("unterminated string");
      char c = text.charAt(at++);
      if (c == '"') return out.toString();
      if (c != '\\') {
        out.append(c);
        continue;
      }
      char escaped = text.charAt(at++);
      switch (escaped) {
        case 'n': out.append('\n'); break;
        case 't': out.append('\t'); break;
        case 'r': out.append('\r'); break;
        case 'b': out.append('\b'); break;
        case 'f': out.append('\f'); break;
        case 'u':
          out.append((char) Integer.parseInt(text.substring(at, at + 4), 16));
          at += 4;
          break;
        default: out.append(escaped);
      }
    }
  }

  private char peek() {
    return at < text.length() ? text.charAt(at) : '\0';
  }

  private void expect(char c) {
    if (peek() != c) throw failure("expected '" + c + "'");
    at++;
  }

  private void space() {
    while (at < text.length() && Character.isWhitespace(text.charAt(at))) at++;
  }

  private IllegalArgumentException failure(String what) {
    return new IllegalArgumentException("JSON: " + what + " at " + at);
  }
}
