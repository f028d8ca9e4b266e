// Asks the launcher at the URL given to quit, as its page does, from a Windows program under
// wine (the launcher answers programs of its own user only): reads the page's token, then posts
// the "quit" action. Writes the status on the first line, then the reply.
var base = WScript.Arguments(0);
var page = new ActiveXObject("WinHttp.WinHttpRequest.5.1");
page.Open("GET", base + "/", false);
page.Send();
var marker = 'name="kestro-token" content="';
var at = page.ResponseText.indexOf(marker);
var token = at < 0 ? "" : page.ResponseText.substr(at + marker.length, 64);
var quit = new ActiveXObject("WinHttp.WinHttpRequest.5.1");
quit.Open("POST", base + "/api/action", false);
quit.SetRequestHeader("Content-Type", "application/json");
quit.SetRequestHeader("X-Kestro-Token", token);
quit.Send('{"action":"quit"}');
WScript.Echo(quit.Status + "\n" + quit.ResponseText);
