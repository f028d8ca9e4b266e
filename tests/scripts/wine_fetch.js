// GET of one URL from a Windows program under wine (wine's own cscript and WinHTTP): the
// launcher answers programs of its own user only, and a Linux program has no Windows user
// behind its connection. Writes the status on the first line, then the body.
var request = new ActiveXObject("WinHttp.WinHttpRequest.5.1");
request.Open("GET", WScript.Arguments(0), false);
request.Send();
WScript.Echo(request.Status + "\n" + request.ResponseText);
