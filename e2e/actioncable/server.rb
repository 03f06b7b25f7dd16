# A real ActionCable server for the end-to-end tests: the service's realtime channel as a Rails
# deployment runs it (worker pool, async pub/sub), on puma, with nothing of Rails but ActionCable.
#   CABLE_PORT=N CABLE_TOKEN=T CONTROL_SECRET=S ruby e2e/actioncable/server.rb
# /cable takes a connection whose subprotocols carry "vek-app-token.<T>"; the channel
# AppConversationChannel streams "conversation:<conversation_id>". The test controls, for requests
# whose X-Control-Secret header is S: POST /broadcast {conversation_id, message} and GET /status.
require "json"
require "logger"
require "action_cable"
require "rack"
require "rack/handler/puma"

PORT = Integer(ENV.fetch("CABLE_PORT"))
TOKEN = ENV.fetch("CABLE_TOKEN")
CONTROL_SECRET = ENV.fetch("CONTROL_SECRET")
TOKEN_PREFIX = "vek-app-token."

module AppCable
  class Connection < ActionCable::Connection::Base
    identified_by :token

    def connect
      offered = request.headers["Sec-WebSocket-Protocol"].to_s.split(",").map(&:strip)
      given = offered.find { |p| p.start_with?(TOKEN_PREFIX) }&.delete_prefix(TOKEN_PREFIX)
      reject_unauthorized_connection unless given && Rack::Utils.secure_compare(given, TOKEN)
      self.token = given
    end
  end
end

class AppConversationChannel < ActionCable::Channel::Base
  def subscribed
    id = params[:conversation_id]
    return reject unless id.is_a?(String) && !id.empty?

    stream_from "conversation:#{id}"
  end
end

ActionCable.server.config.cable = { "adapter" => "async" }
ActionCable.server.config.connection_class = -> { AppCable::Connection }
ActionCable.server.config.logger = Logger.new($stderr, level: ENV["CABLE_LOG"] == "debug" ? Logger::DEBUG : Logger::WARN)
# Loopback pages of the browser suite and the desktop host's app origin.
ActionCable.server.config.allowed_request_origins = [%r{\Ahttp://127\.0\.0\.1(:\d+)?\z}, "app://localhost"]

Controls = lambda do |env|
  request = Rack::Request.new(env)
  given = env["HTTP_X_CONTROL_SECRET"].to_s
  return [403, {}, []] unless Rack::Utils.secure_compare(given, CONTROL_SECRET)

  case [request.request_method, request.path_info]
  when ["POST", "/broadcast"]
    body = JSON.parse(request.body.read)
    ActionCable.server.broadcast("conversation:#{body.fetch('conversation_id')}", body.fetch("message"))
    [204, {}, []]
  when ["GET", "/status"]
    connections = ActionCable.server.connections.map { |c| { subscriptions: c.statistics[:subscriptions] } }
    [200, { "Content-Type" => "application/json" }, [JSON.generate(connections: connections)]]
  else
    [404, {}, []]
  end
end

App = Rack::Builder.new do
  map("/cable") { run ActionCable.server }
  run Controls
end

Rack::Handler::Puma.run(App, Host: "127.0.0.1", Port: PORT, Threads: "0:16", Silent: true)
